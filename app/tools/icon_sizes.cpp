// Writes the window icon at the smaller sizes of the desktop's icon theme, for the package:
//   mmb-icon-sizes SOURCE.png OUT_DIR NAME SIZE...   ->   OUT_DIR/<SIZE>x<SIZE>/apps/NAME.png
// Each size is scaled down from the source with smoothing; a size equal to the source's is a plain copy.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>

#include <cstdlib>
#include <iostream>

int main(int argc, char** argv) {
  if (argc < 5) {
    std::cerr << "uso: mmb-icon-sizes ICONE.png PASTA NOME TAMANHO...\n";
    return 2;
  }
  const QString source = QString::fromLocal8Bit(argv[1]);
  const QString out = QString::fromLocal8Bit(argv[2]);
  const QString name = QString::fromLocal8Bit(argv[3]);
  const QImage icon(source);
  if (icon.isNull() || icon.width() != icon.height()) {
    std::cerr << "ícone ausente ou não quadrado: " << argv[1] << '\n';
    return 1;
  }
  for (int i = 4; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    if (size <= 0 || size > icon.width()) {
      std::cerr << "tamanho inválido (maior que o ícone?): " << argv[i] << '\n';
      return 1;
    }
    const QString folder = QStringLiteral("%1/%2x%2/apps").arg(out).arg(size);
    const QString path = folder + '/' + name + ".png";
    QFile::remove(path);
    const bool written =
        QDir().mkpath(folder) &&
        (size == icon.width() ? QFile::copy(source, path)
                              : icon.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation).save(path));
    if (!written) {
      std::cerr << "não foi possível gravar " << path.toStdString() << '\n';
      return 1;
    }
  }
  return EXIT_SUCCESS;
}

// Writes the window icon at the sizes of the desktop's icon theme, for the package:
//   mmb-icon-sizes SOURCE.png SOURCE.svg OUT_DIR NAME SIZE...   ->   OUT_DIR/<SIZE>x<SIZE>/apps/NAME.png
// Sizes up to the PNG's are scaled down from it with smoothing (its own size is a plain copy); larger sizes
// are drawn from the SVG, the same picture as lines and shapes, so they stay sharp.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QSvgRenderer>

#include <cstdlib>
#include <iostream>

namespace {

QImage drawn(QSvgRenderer& svg, int size) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  svg.render(&painter);
  return image;
}

bool write_size(const QString& png, const QImage& icon, QSvgRenderer& svg, int size, const QString& path) {
  QFile::remove(path);
  if (size == icon.width()) return QFile::copy(png, path);
  if (size < icon.width()) return icon.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation).save(path);
  return drawn(svg, size).save(path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::cerr << "uso: mmb-icon-sizes ICONE.png ICONE.svg PASTA NOME TAMANHO...\n";
    return 2;
  }
  const QString png = QString::fromLocal8Bit(argv[1]);
  const QString out = QString::fromLocal8Bit(argv[3]);
  const QString name = QString::fromLocal8Bit(argv[4]);
  const QImage icon(png);
  if (icon.isNull() || icon.width() != icon.height()) {
    std::cerr << "ícone ausente ou não quadrado: " << argv[1] << '\n';
    return 1;
  }
  QSvgRenderer svg(QString::fromLocal8Bit(argv[2]));
  if (!svg.isValid() || svg.defaultSize() != icon.size()) {
    std::cerr << "ícone SVG ausente ou de outro tamanho que o PNG: " << argv[2] << '\n';
    return 1;
  }
  for (int i = 5; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    if (size <= 0) {
      std::cerr << "tamanho inválido: " << argv[i] << '\n';
      return 1;
    }
    const QString folder = QStringLiteral("%1/%2x%2/apps").arg(out).arg(size);
    const QString path = folder + '/' + name + ".png";
    if (!QDir().mkpath(folder) || !write_size(png, icon, svg, size, path)) {
      std::cerr << "não foi possível gravar " << path.toStdString() << '\n';
      return 1;
    }
  }
  return EXIT_SUCCESS;
}

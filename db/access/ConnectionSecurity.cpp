#include "db/access/ConnectionSecurity.h"

std::string describe(const ConnectionSecurity& security) {
  switch (security.channel) {
    case ConnectionSecurity::Channel::kLocalFile:
      return "Arquivo local, sem conexão de rede";
    case ConnectionSecurity::Channel::kClear:
      return "Conexão sem criptografia";
    case ConnectionSecurity::Channel::kEncrypted: {
      std::string out = "Conexão criptografada";
      std::string how = security.protocol;
      if (!security.cipher.empty()) how += (how.empty() ? "" : ", ") + security.cipher;
      return how.empty() ? out : out + ": " + how;
    }
    case ConnectionSecurity::Channel::kUnknown:
      break;
  }
  return "Criptografia da conexão definida pelo driver";
}

#include "db/access/ConnectDeadline.h"

namespace {

std::string silent_text(std::string_view kind, const std::string& address, std::chrono::seconds limit) {
  std::string text = "o servidor ";
  if (!kind.empty()) text.append(kind).append(" ");
  return text + "em " + address + " não respondeu em " + std::to_string(limit.count()) + " s";
}

}  // namespace

ServerSilent::ServerSilent(std::string_view kind, std::string address, std::chrono::seconds limit)
    : DatabaseError(silent_text(kind, address, limit)), address_(std::move(address)), limit_(limit) {}

ConnectDeadline::ConnectDeadline(std::chrono::seconds limit, std::string_view kind, std::string address)
    : limit_(limit), kind_(kind), address_(std::move(address)), start_(std::chrono::steady_clock::now()) {}

bool ConnectDeadline::passed() const { return limit_.count() > 0 && elapsed() >= limit_; }

void ConnectDeadline::throw_silent() const { throw ServerSilent(kind_, address_, limit_); }

std::string server_address(std::string_view host, std::string_view port) {
  std::string address = host.empty()                               ? std::string("localhost")
                        : host.find(':') != std::string_view::npos ? "[" + std::string(host) + "]"
                                                                   : std::string(host);
  if (!port.empty()) address.append(":").append(port);
  return address;
}

#pragma once

#include <string>

namespace clipmill::net {

// Whether what comes from `url` may be trusted to be what its server sent: https anywhere,
// plain http only to this machine (127.0.0.0/8, ::1 and the name "localhost").
bool isHttpsOrLocalHttp(const std::string& url);

}  // namespace clipmill::net

// The xl2tpd control pipe, shared by the L2TP start and the forced dial.
#pragma once

namespace wan {

constexpr const char *L2TP_CONTROL = "/var/run/xl2tpd/l2tp-control";

// Asks xl2tpd to connect the LAC section of `l2tp_server_name` ("c NAME").
void l2tp_connect();

}  // namespace wan

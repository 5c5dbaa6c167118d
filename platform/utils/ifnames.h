// Names of the network interfaces the kernel has now.
#pragma once

#include <string>
#include <vector>

// Every network interface, in the kernel's index order.
std::vector<std::string> net_interface_names();

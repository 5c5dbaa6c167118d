/*
 * Copies the interface names out of the array if_nameindex allocates, then frees it; a failed call
 * gives an empty list.
 */
#include "platform/utils/ifnames.h"

#include <net/if.h>

std::vector<std::string> net_interface_names() {
    std::vector<std::string> names;
    struct if_nameindex *list = if_nameindex();
    if (!list) return names;
    for (struct if_nameindex *i = list; i->if_index != 0; ++i) names.emplace_back(i->if_name);
    if_freenameindex(list);
    return names;
}

/*
 * Holds the single build state of the process, created on first use, with the lookup of shaped
 * devices, the once-only log and the class names that work from it.
 */
#include "platform/qos/qos_build.h"

#include <cstdarg>

#include "platform/utils/log.h"
#include "platform/utils/strings.h"

QosBuild &qos_build() {
    static QosBuild build;
    return build;
}

// The result points into the devices vector, so adding a device afterwards can invalidate it.
const ShapedDevice *qos_shaped(const std::string &name) {
    for (const ShapedDevice &d : qos_build().devices)
        if (d.name == name)
            return &d;
    return nullptr;
}

void qos_log_once(const char *key, const char *fmt, ...) {
    if (!qos_build().logged.insert(key).second)
        return;
    va_list ap;
    va_start(ap, fmt);
    std::string text = vl_vsprintf(fmt, ap);
    va_end(ap);
    vl_loginfo("qos", "%s", text.c_str());
}

std::string qos_classid(int level) {
    return "1:" + std::to_string(level);
}

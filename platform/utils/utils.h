// Everything the service code uses from the system utility layer.
#pragma once

#include "platform/utils/airbag.h"
#include "platform/utils/exec.h"
#include "platform/utils/files.h"
#include "platform/utils/led.h"
#include "platform/utils/log.h"
#include "platform/utils/netif.h"
#include "platform/utils/process.h"
#include "platform/utils/strings.h"
#include "platform/utils/wanface.h"

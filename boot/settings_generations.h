// The settings migrations from older firmware generations, run in order by
// the boot clean-up (start_nvram); `nvram_ver` records the generation reached.
#pragma once

void migrate_settings_generations();

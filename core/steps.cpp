/*
 * Walks a step table in order, asking each condition only at its turn, after the earlier steps
 * have run.
 */
#include "core/steps.h"

#include "platform/utils/airbag.h"

void run_steps(const Step *steps, size_t count, StepNotes notes) {
    for (size_t i = 0; i < count; ++i) {
        const Step &step = steps[i];
        if (step.when && !step.when())
            continue;
        if (notes == StepNotes::ToAirbag && step.name)
            airbag_setpostinfo(step.name);
        step.run();
    }
}

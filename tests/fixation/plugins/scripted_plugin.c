/* A plug-in without Init whose GetFixation plays a fixed script: a sample at the screen's centre,
   then "no new sample", then a sample at (0.25, 0.75), then a sample that is no number, then one far
   beyond the screen, then no more samples. */

#include <math.h>

static int samples_given = 0;
static int release_calls = 0;

int GetFixation(float *x, float *y) {
    const int sample = samples_given++;
    if (sample == 0) {
        *x = 0.5f;
        *y = 0.5f;
        return 1;
    }
    if (sample == 2) {
        *x = 0.25f;
        *y = 0.75f;
        return 1;
    }
    if (sample == 3) {
        *x = NAN;
        *y = 0.5f;
        return 1;
    }
    if (sample == 4) {
        *x = 1e30f;
        *y = -1e30f;
        return 1;
    }
    *x = -99.0f; /* must be ignored when the result is 0 */
    *y = -99.0f;
    return 0;
}

void Release(void) { ++release_calls; }

int ReleaseCalls(void) { return release_calls; }

/* An example fixation plug-in for Lumora: the gaze follows a smooth scripted path (a slow
   Lissajous figure around the screen's centre), driven by the time since Init.

   The contract, with plain C names:
     int  Init(void);                       optional; 0 makes Lumora stop with a message
     int  GetFixation(float *x, float *y);  required; called once per frame, blocking the frame;
                                            non-zero when it stored a new gaze position as
                                            fractions of the screen (0 left/top, 1 right/bottom)
     void Release(void);                    optional; called once before the library is unloaded

   A plug-in for a real tracker reads its device in GetFixation (or keeps the latest sample from
   a thread of its own, started in Init and stopped in Release) and returns 0 when it has no new
   sample. */

#define _POSIX_C_SOURCE 200809L

#include <math.h>
#include <time.h>

#define EXPORT __attribute__((visibility("default")))

static const double kPi = 3.14159265358979;
static double start_seconds = 0.0;

static double Now(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

EXPORT int Init(void) {
    start_seconds = Now();
    return 1;
}

EXPORT int GetFixation(float *x, float *y) {
    const double t = Now() - start_seconds;
    /* Periods of 11 s across and 7 s down; the path stays inside 15 % to 85 % of the screen. */
    *x = (float)(0.5 + 0.35 * sin(2.0 * kPi * t / 11.0));
    *y = (float)(0.5 + 0.35 * sin(2.0 * kPi * t / 7.0 + kPi / 4.0));
    return 1;
}

EXPORT void Release(void) {}

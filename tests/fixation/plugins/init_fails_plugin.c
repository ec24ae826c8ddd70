/* A plug-in whose Init reports failure. */

static int release_calls = 0;

int Init(void) { return 0; }

int GetFixation(float *x, float *y) {
    *x = 0.5f;
    *y = 0.5f;
    return 1;
}

void Release(void) { ++release_calls; }

int ReleaseCalls(void) { return release_calls; }

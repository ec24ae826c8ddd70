/* A plug-in that initialises fine but has no GetFixation. */

static int init_calls = 0;
static int release_calls = 0;

int Init(void) { return ++init_calls; }

void Release(void) { ++release_calls; }

int InitCalls(void) { return init_calls; }

int ReleaseCalls(void) { return release_calls; }

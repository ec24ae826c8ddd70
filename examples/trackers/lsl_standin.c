/* A stand-in for liblsl with the few functions lumora's LSL source calls, for dry runs and tests
 * without the real library. Its one stream is described and fed by a text file that another
 * program writes (examples/trackers/lsl_tracker.py does), named by LUMORA_LSL_STANDIN_FEED:
 *
 *   stream NAME TYPE CHANNELS        first line: what lsl_resolve_byprop finds
 *   STAMP V0 V1 ...                   one sample per line, CHANNELS values ("nan" allowed)
 *   lost                              the stream is lost: pulls report it from then on
 *
 * An inlet reads the lines written after it was made. A feed file that is removed, or replaced by
 * a new one, is a lost stream; resolving finds the new one. LUMORA_LSL_STANDIN_CORRECTION gives
 * what lsl_time_correction answers (default 0). */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

enum { kNoError = 0, kLostError = -2, kArgumentError = -3 };

struct standin_info {
    char name[128];
    char type[128];
    int32_t channels;
};

struct standin_inlet {
    int fd;
    dev_t device;
    ino_t inode;
    int32_t channels;
    int lost;
    int skipping; /* until the end of a line that was partly written when the inlet was made */
    char *pending;
    size_t pending_size;
    size_t pending_capacity;
};

static const char *feed_path(void) { return getenv("LUMORA_LSL_STANDIN_FEED"); }

static void sleep_seconds(double seconds) {
    struct timespec pause = {(time_t)seconds, (long)((seconds - (double)(time_t)seconds) * 1e9)};
    nanosleep(&pause, NULL);
}

double lsl_local_clock(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

static int read_header(struct standin_info *info) {
    const char *path = feed_path();
    if (path == NULL) return 0;
    FILE *file = fopen(path, "r");
    if (file == NULL) return 0;
    const int fields = fscanf(file, "stream %127s %127s %d", info->name, info->type, &info->channels);
    fclose(file);
    return fields == 3 && info->channels > 0;
}

int32_t lsl_resolve_byprop(void **buffer, uint32_t buffer_elements, const char *prop, const char *value,
                           int32_t minimum, double timeout) {
    (void)minimum;
    if (buffer_elements == 0) return 0;
    const double end = lsl_local_clock() + timeout;
    for (;;) {
        struct standin_info found;
        if (read_header(&found)) {
            const char *have = strcmp(prop, "name") == 0 ? found.name : strcmp(prop, "type") == 0 ? found.type : "";
            if (strcmp(have, value) == 0) {
                struct standin_info *info = malloc(sizeof *info);
                if (info == NULL) return 0;
                *info = found;
                buffer[0] = info;
                return 1;
            }
        }
        if (lsl_local_clock() >= end) return 0;
        sleep_seconds(0.02);
    }
}

int32_t lsl_get_channel_count(void *info) { return ((struct standin_info *)info)->channels; }

void lsl_destroy_streaminfo(void *info) { free(info); }

void *lsl_create_inlet(void *info, int32_t max_buflen, int32_t max_chunklen, int32_t recover) {
    (void)max_buflen;
    (void)max_chunklen;
    (void)recover;
    const char *path = feed_path();
    if (path == NULL) return NULL;
    struct standin_inlet *inlet = calloc(1, sizeof *inlet);
    if (inlet == NULL) return NULL;
    inlet->fd = open(path, O_RDONLY | O_CLOEXEC);
    struct stat status;
    if (inlet->fd < 0 || fstat(inlet->fd, &status) != 0) {
        if (inlet->fd >= 0) close(inlet->fd);
        free(inlet);
        return NULL;
    }
    inlet->device = status.st_dev;
    inlet->inode = status.st_ino;
    inlet->channels = ((struct standin_info *)info)->channels;
    /* Only what is written from now on, as a new inlet gets only new samples; a partial last line
     * is skipped up to its end. */
    const off_t end = lseek(inlet->fd, 0, SEEK_END);
    if (end > 0) {
        char last = '\n';
        if (pread(inlet->fd, &last, 1, end - 1) == 1 && last != '\n') inlet->skipping = 1;
    }
    return inlet;
}

void lsl_destroy_inlet(void *handle) {
    struct standin_inlet *inlet = handle;
    if (inlet == NULL) return;
    close(inlet->fd);
    free(inlet->pending);
    free(inlet);
}

static int feed_replaced(const struct standin_inlet *inlet) {
    struct stat status;
    const char *path = feed_path();
    return path == NULL || stat(path, &status) != 0 || status.st_ino != inlet->inode || status.st_dev != inlet->device;
}

/* Appends what the file has gained; false when memory ran out. */
static int read_more(struct standin_inlet *inlet, int *skipping) {
    char bytes[65536];
    for (;;) {
        const ssize_t count = read(inlet->fd, bytes, sizeof bytes);
        if (count <= 0) return 1;
        size_t start = 0;
        if (*skipping) {
            const char *newline = memchr(bytes, '\n', (size_t)count);
            if (newline == NULL) continue;
            start = (size_t)(newline - bytes) + 1;
            *skipping = 0;
        }
        const size_t added = (size_t)count - start;
        if (inlet->pending_size + added > inlet->pending_capacity) {
            const size_t capacity = (inlet->pending_size + added) * 2;
            char *grown = realloc(inlet->pending, capacity);
            if (grown == NULL) return 0;
            inlet->pending = grown;
            inlet->pending_capacity = capacity;
        }
        memcpy(inlet->pending + inlet->pending_size, bytes + start, added);
        inlet->pending_size += added;
    }
}

unsigned long lsl_pull_chunk_f(void *handle, float *data_buffer, double *timestamp_buffer,
                               unsigned long data_buffer_elements, unsigned long timestamp_buffer_elements,
                               double timeout, int32_t *ec) {
    (void)timeout; /* never waits, as lumora asks */
    struct standin_inlet *inlet = handle;
    *ec = kNoError;
    if (inlet == NULL) {
        *ec = kArgumentError;
        return 0;
    }
    if (!inlet->lost && !read_more(inlet, &inlet->skipping)) inlet->lost = 1;
    if (!inlet->lost && feed_replaced(inlet)) inlet->lost = 1;
    unsigned long samples = 0;
    size_t used = 0;
    while (!inlet->lost && used < inlet->pending_size) {
        char *line = inlet->pending + used;
        char *newline = memchr(line, '\n', inlet->pending_size - used);
        if (newline == NULL) break;
        if ((samples + 1) * (unsigned long)inlet->channels > data_buffer_elements ||
            samples + 1 > timestamp_buffer_elements) {
            break;
        }
        *newline = '\0';
        used = (size_t)(newline - inlet->pending) + 1;
        if (strncmp(line, "lost", 4) == 0) {
            inlet->lost = 1;
            break;
        }
        char *at = line;
        char *end = NULL;
        const double stamp = strtod(at, &end);
        if (end == at) continue;
        int32_t i = 0;
        for (; i < inlet->channels; ++i) {
            at = end;
            data_buffer[samples * (unsigned long)inlet->channels + (unsigned long)i] = strtof(at, &end);
            if (end == at) break;
        }
        if (i < inlet->channels) continue;
        timestamp_buffer[samples++] = stamp;
    }
    if (used > 0) {
        memmove(inlet->pending, inlet->pending + used, inlet->pending_size - used);
        inlet->pending_size -= used;
    }
    if (inlet->lost && samples == 0) *ec = kLostError;
    return samples * (unsigned long)inlet->channels;
}

double lsl_time_correction(void *handle, double timeout, int32_t *ec) {
    (void)handle;
    (void)timeout;
    *ec = kNoError;
    const char *correction = getenv("LUMORA_LSL_STANDIN_CORRECTION");
    return correction != NULL ? strtod(correction, NULL) : 0.0;
}

/* The floor with files: a shot's TurboJPEG calls and file operations in
 * plain C, with nothing of ours around them. shot_bench times it beside the
 * shot; shot_floor runs it alone, for a profiler. */
#ifndef HALVEX_BENCH_SHOT_FLOOR_H
#define HALVEX_BENCH_SHOT_FLOOR_H

#ifdef __cplusplus
extern "C" {
#endif

/* 4:2:0 planes in full range, even width and height. */
struct shot_floor_planes
{
    const unsigned char* data[3];
    int stride[3];
    int width;
    int height;
};

struct shot_floor;

/* Keeps its TurboJPEG instances and buffers from shot to shot; the files go
 * to dir, which must exist. NULL when out of memory or TurboJPEG fails. */
struct shot_floor* shot_floor_open(const char* dir);
void shot_floor_close(struct shot_floor* floor);

/* One shot: the bitmap, jpgconv.jpg, the published JPEG (divisor 1 a copy,
 * 2, 4 or 8 a scaled decode and a new encode) and point.txt, each replaced
 * whole. 0 on success; on failure -1 and shot_floor_error tells why. */
int shot_floor_run(struct shot_floor* floor, const struct shot_floor_planes* planes, int divisor);
const char* shot_floor_error(const struct shot_floor* floor);

#ifdef __cplusplus
}
#endif

#endif

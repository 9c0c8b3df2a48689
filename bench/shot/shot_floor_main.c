/* shot_floor: the floor with files alone, for a profiler (perf, callgrind)
 * or a second look at shot_bench's column. Shots of a synthetic picture go
 * to a temporary directory in the data directory; each figure is the CPU
 * time of one shot, min / median / max over the rounds.
 *
 *   shot_floor [--data-dir DIR] [--width W] [--height H] [--divisor 1|2|4|8]
 *              [--rounds R] [--iterations N] */
#define _GNU_SOURCE
#include "bench/shot/shot_floor.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

/* Benchmarks shot_floor_run alone on a synthetic 4:2:0 picture, in a fresh mkdtemp directory under
   the data directory. run makes three untimed shots, then rounds of iterations measured by process
   CPU time and divided into a per-shot figure, and prints the minimum, median and maximum after
   sorting. At the end the floor is closed and its four files and the directory are removed. */
struct options
{
    char data_dir[1024];
    int width;
    int height;
    int divisor;
    int rounds;
    int iterations;
};

struct picture
{
    unsigned char* plane[3];
    struct shot_floor_planes planes;
};

/* XDG_DATA_HOME when set and not empty, else HOME's .local/share, and the current directory when
   HOME is unset. */
static void default_data_dir(char* out, size_t size)
{
    const char* xdg = getenv("XDG_DATA_HOME");
    const char* home = getenv("HOME");
    if (xdg && *xdg)
        snprintf(out, size, "%s/halvex3", xdg);
    else
        snprintf(out, size, "%s/.local/share/halvex3", home ? home : ".");
}

static struct options parse(int argc, char** argv)
{
    struct options o = {.width = 640, .height = 480, .divisor = 1, .rounds = 9, .iterations = 20};
    default_data_dir(o.data_dir, sizeof o.data_dir);
    /* Flags are read in pairs; unknown flags and a trailing flag with no value are ignored. Rounds
       and iterations fall back to 1 when not positive, and main checks width and height. */
    for (int i = 1; i + 1 < argc; i += 2) {
        const char* value = argv[i + 1];
        if (strcmp(argv[i], "--data-dir") == 0)
            snprintf(o.data_dir, sizeof o.data_dir, "%s", value);
        else if (strcmp(argv[i], "--width") == 0)
            o.width = atoi(value);
        else if (strcmp(argv[i], "--height") == 0)
            o.height = atoi(value);
        else if (strcmp(argv[i], "--divisor") == 0)
            o.divisor = atoi(value);
        else if (strcmp(argv[i], "--rounds") == 0)
            o.rounds = atoi(value) > 0 ? atoi(value) : 1;
        else if (strcmp(argv[i], "--iterations") == 0)
            o.iterations = atoi(value) > 0 ? atoi(value) : 1;
    }
    return o;
}

/* Gradients, blocks and noise as shot_bench's frames, so the encoder does
 * realistic work. */
static int make_picture(struct picture* p, int width, int height)
{
    /* The chroma planes are half size each way, which is why main requires even dimensions. */
    const int cw = width / 2, ch = height / 2;
    unsigned noise = 12345;
    p->plane[0] = malloc((size_t)width * (size_t)height);
    p->plane[1] = malloc((size_t)cw * (size_t)ch);
    p->plane[2] = malloc((size_t)cw * (size_t)ch);
    if (!p->plane[0] || !p->plane[1] || !p->plane[2])
        return -1;
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col) {
            /* A linear congruential step from a fixed seed, so every run gets the same picture. */
            noise = noise * 1103515245u + 12345u;
            const int block = ((col / 40) + (row / 30)) % 2 == 0;
            /* A diagonal gradient below 200, plus 40 on alternate 40x30 blocks and 4 bits of
               noise: at most 199+40+15 = 254, which fits a byte. */
            p->plane[0][row * width + col] =
                (unsigned char)(((col + row) * 200 / (width + height)) + (block ? 40 : 0) +
                                ((noise >> 16) & 15));
        }
    for (int row = 0; row < ch; ++row)
        for (int col = 0; col < cw; ++col) {
            /* Cb rises across the columns and Cr down the rows, each from 64 to 127. */
            p->plane[1][row * cw + col] = (unsigned char)(64 + col * 128 / width);
            p->plane[2][row * cw + col] = (unsigned char)(64 + row * 128 / height);
        }
    /* Strides equal the plane widths, so the rows are packed. */
    p->planes = (struct shot_floor_planes){
        .data = {p->plane[0], p->plane[1], p->plane[2]},
        .stride = {width, cw, cw},
        .width = width,
        .height = height,
    };
    return 0;
}

/* Counts process CPU time only, so time spent blocked on the disk is left out. */
static double cpu_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

/* mkdir -p: the data directory may not exist yet. */
static void make_path(const char* path)
{
    char partial[1024];
    snprintf(partial, sizeof partial, "%s", path);
    /* Starts after the first character so a leading '/' never becomes an empty prefix; mkdir
       errors are ignored, and a real failure shows up when mkdtemp fails. */
    for (char* slash = strchr(partial + 1, '/'); slash; slash = strchr(slash + 1, '/')) {
        *slash = '\0';
        mkdir(partial, 0755);
        *slash = '/';
    }
    mkdir(partial, 0755);
}

static int compare(const void* a, const void* b)
{
    const double x = *(const double*)a, y = *(const double*)b;
    /* Three-way comparison without subtraction: always -1, 0 or 1. */
    return (x > y) - (x < y);
}

static int run(struct shot_floor* floor, const struct picture* p, const struct options* o)
{
    double* per_shot = calloc((size_t)o->rounds, sizeof *per_shot);
    if (!per_shot)
        return -1;
    int status = 0;
    for (int i = 0; i < 3 && status == 0; ++i) /* warm caches, buffers and files */
        status = shot_floor_run(floor, &p->planes, o->divisor);
    for (int r = 0; r < o->rounds && status == 0; ++r) {
        const double start = cpu_ms();
        for (int i = 0; i < o->iterations && status == 0; ++i)
            status = shot_floor_run(floor, &p->planes, o->divisor);
        /* The average per shot for this round; a failing shot ends both loops and no figures are
           printed. */
        per_shot[r] = (cpu_ms() - start) / o->iterations;
    }
    if (status != 0) {
        free(per_shot);
        return status;
    }
    qsort(per_shot, (size_t)o->rounds, sizeof *per_shot, compare);
    /* The median is the middle element after sorting: index 4 for the default 9 rounds. */
    printf("%4dx%-4d 1/%d | CPU ms per shot, min median max over %d rounds of %d: %6.3f %6.3f "
           "%6.3f\n",
           o->width, o->height, o->divisor, o->rounds, o->iterations, per_shot[0],
           per_shot[o->rounds / 2], per_shot[o->rounds - 1]);
    free(per_shot);
    return 0;
}

static void remove_files(const char* dir)
{
    /* The four names name_files uses; replace_file leaves no temporary files, so only these can
       stand in the way of rmdir. */
    static const char* const names[] = {"live.bmp", "jpgconv.jpg", "live.jpg", "point.txt"};
    char path[2048];
    for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i) {
        snprintf(path, sizeof path, "%s/%s", dir, names[i]);
        unlink(path);
    }
    rmdir(dir);
}

int main(int argc, char** argv)
{
    const struct options o = parse(argc, argv);
    struct picture p;
    char dir[1100];
    if (o.width <= 0 || o.height <= 0 || o.width % 2 || o.height % 2 ||
        make_picture(&p, o.width, o.height) != 0) {
        fprintf(stderr, "shot_floor: even --width and --height, and memory for them\n");
        return EXIT_FAILURE;
    }
    make_path(o.data_dir);
    snprintf(dir, sizeof dir, "%s/shot_floor-XXXXXX", o.data_dir);
    /* mkdtemp fills in XXXXXX with a new directory, so runs never share files. */
    struct shot_floor* floor = mkdtemp(dir) ? shot_floor_open(dir) : NULL;
    if (!floor) {
        fprintf(stderr, "shot_floor: cannot start in %s\n", o.data_dir);
        return EXIT_FAILURE;
    }
    printf("files in %s\n", dir);
    const int status = run(floor, &p, &o);
    /* The error is read before shot_floor_close frees the floor. */
    if (status != 0)
        fprintf(stderr, "shot_floor: %s\n", shot_floor_error(floor));
    shot_floor_close(floor);
    remove_files(dir);
    for (int i = 0; i < 3; ++i)
        free(p.plane[i]);
    return status == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}

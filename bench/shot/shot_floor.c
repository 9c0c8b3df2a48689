/* The floor with files. The TurboJPEG calls and the file operations are the
 * shot's, one for one: the bitmap decoded from the planes straight into the
 * file's bytes (BmpWriter), jpgconv.jpg compressed from the planes and the
 * published JPEG checked, copied or decoded scaled and compressed again
 * (mVidProcessing), point.txt's two records; each file replaced whole as
 * AtomicFile does for the live cycle (Durability::Replaced): a temporary file
 * beside it, no flush, the names exchanged and the old file unlinked. */
#define _GNU_SOURCE
#include "bench/shot/shot_floor.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <turbojpeg.h>
#include <unistd.h>

/* Writes one shot's four files with plain TurboJPEG calls and POSIX file operations, so their cost
   can be measured apart from the rest of the program. shot_floor_run sets the order: the 4:2:0
   planes are decoded into a BMP buffer, then compressed into the full JPEG kept in memory, whose
   header is read back to publish live.jpg either as a copy or as a scaled decode encoded again,
   and last point.txt gets a timestamp. Each file goes through replace_file. Handles and buffers
   live in struct shot_floor between runs and only grow, and each failure leaves its message in the
   error field. */
enum
{
    /* JPEG quality for both jpgconv.jpg and the reduced live.jpg. */
    QUALITY = 85,
    /* A 14-byte BMP file header plus a 40-byte info header; bmp_header fills exactly these bytes. */
    BMP_HEADER = 54,
    PATH_BYTES = 4096,
    /* Room for point.txt: the fixed head, one quoted timestamp and CRLF. */
    POINT_BYTES = 128,
};

/* point.txt in Shift-JIS as the station writes it: the camera's place
 * ("屋上", as shot_bench gives it) and the shot time. */
static const char POINT_HEAD[] = "\"\x83\x4a\x83\x81\x83\x89\x90\xdd\x92\x75\x8f\xea\x8f\x8a=\","
                                 "\"\x89\xae\x8f\xe3\"\r\n"
                                 "\"\x8e\x42\x89\x65\x8e\x9e\x8d\x8f=\",";

/* Heap buffer that grow replaces rather than resizes when it is too small; capacity drops to 0
   after a failed allocation. */
struct bytes
{
    unsigned char* data;
    size_t capacity;
};

/* Buffer from tjAlloc: capacity is the worst case from tjBufSize, and size is the length of the
   last encoded image. */
struct jpeg
{
    unsigned char* data;
    unsigned long size;
    unsigned long capacity;
};

struct shot_floor
{
    /* A decompress handle used only for tjDecodeYUVPlanes, kept apart from the decompressor that
       reads JPEGs back. */
    tjhandle converter; /* the bitmap's own, as BmpWriter keeps one */
    tjhandle compressor;
    tjhandle decompressor;
    struct bytes bitmap;
    struct bytes pixels;
    /* jpgconv.jpg's bytes; publish reads them back, so write_jpgconv must run first in each shot. */
    struct jpeg full;
    struct jpeg reduced;
    char bmp_path[PATH_BYTES];
    char jpgconv_path[PATH_BYTES];
    char live_path[PATH_BYTES];
    char point_path[PATH_BYTES];
    char error[PATH_BYTES + 256];
};

/* Stores "what: why" and returns -1, so callers can return its result directly. */
static int fail(struct shot_floor* f, const char* what, const char* why)
{
    snprintf(f->error, sizeof f->error, "%s: %s", what, why);
    return -1;
}

static int fail_errno(struct shot_floor* f, const char* what)
{
    return fail(f, what, strerror(errno));
}

static int fail_tj(struct shot_floor* f, const char* what, tjhandle handle)
{
    return fail(f, what, tjGetErrorStr2(handle));
}

/* Buffers only grow, and never clear what they hand out. */
static int grow(struct bytes* b, size_t size)
{
    /* Old contents are dropped, not copied; each caller then writes the whole range it uses. */
    if (size <= b->capacity)
        return 0;
    free(b->data);
    b->data = malloc(size);
    /* On failure capacity becomes 0, so the next call allocates again and never trusts the freed
       pointer. */
    b->capacity = b->data ? size : 0;
    return b->data ? 0 : -1;
}

/* The worst case, reserved once; the encoder is told never to reallocate. */
static int reserve(struct jpeg* j, int width, int height, int subsampling)
{
    const unsigned long needed = tjBufSize(width, height, subsampling);
    j->size = 0;
    /* tjBufSize reports invalid dimensions or sampling as (unsigned long)-1. */
    if (needed == (unsigned long)-1)
        return -1;
    if (needed <= j->capacity)
        return 0;
    /* Freed with tjFree and taken from tjAlloc, the pair TurboJPEG uses for buffers it writes
       into. */
    tjFree(j->data);
    j->data = tjAlloc((int)needed);
    j->capacity = j->data ? needed : 0;
    return j->data ? 0 : -1;
}

static int write_all(int fd, const unsigned char* data, size_t size)
{
    /* Loops because write may store fewer bytes than asked; EINTR retries, and any other error
       returns 0 with errno set. */
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return 0;
        data += n;
        size -= (size_t)n;
    }
    return 1;
}

/* When target is an existing regular file, RENAME_EXCHANGE swaps the two names so target never
   goes missing, and temp, which now holds the old file, is unlinked; otherwise, or if the exchange
   fails, a plain rename moves temp over target. Returns 1 on success. */
static int exchange_and_drop_old(const char* temp, const char* target)
{
    struct stat existing;
    if (lstat(target, &existing) == 0 && S_ISREG(existing.st_mode) &&
        renameat2(AT_FDCWD, temp, AT_FDCWD, target, RENAME_EXCHANGE) == 0) {
        unlink(temp);
        return 1;
    }
    return rename(temp, target) == 0;
}

static int replace_file(struct shot_floor* f, const char* target, const void* data, size_t size)
{
    char temp[PATH_BYTES + 16];
    /* The temporary file sits beside target, so rename stays within one filesystem. */
    snprintf(temp, sizeof temp, "%s.tmpXXXXXX", target);
    const int fd = mkstemp(temp);
    if (fd < 0)
        return fail_errno(f, target);
    /* mkstemp creates the file with mode 0600; fchmod gives the replacement 0644. */
    const int written = fchmod(fd, 0644) == 0 && write_all(fd, data, size);
    /* Closed even when writing failed, so the descriptor is always released. */
    const int closed = close(fd) == 0;
    if (written && closed && exchange_and_drop_old(temp, target))
        return 0;
    fail_errno(f, target);
    /* On failure temp is removed; on success it has already become target or been unlinked. */
    unlink(temp);
    return -1;
}

/* Little-endian store, the byte order of BMP header fields. */
static void put16(unsigned char* out, unsigned value)
{
    out[0] = (unsigned char)value;
    out[1] = (unsigned char)(value >> 8);
}

static void put32(unsigned char* out, unsigned long value)
{
    put16(out, (unsigned)(value & 0xffff));
    put16(out + 2, (unsigned)(value >> 16));
}

/* BMP rows are padded to a multiple of 4 bytes: width 641 gives 1923 bytes of BGR, rounded up to
   1924. */
static size_t row_bytes(int width)
{
    return ((size_t)width * 3 + 3) & ~(size_t)3;
}

static void bmp_header(unsigned char* out, int width, int height)
{
    const size_t pixels = row_bytes(width) * (size_t)height;
    /* Zeroing covers the fields left unset: the reserved words, the compression value
       (uncompressed) and the colour counts. */
    memset(out, 0, BMP_HEADER);
    out[0] = 'B';
    out[1] = 'M';
    put32(out + 2, BMP_HEADER + pixels);
    put32(out + 10, BMP_HEADER);
    put32(out + 14, 40);
    put32(out + 18, (unsigned long)width);
    put32(out + 22, (unsigned long)height);
    put16(out + 26, 1);
    put16(out + 28, 24);
    put32(out + 34, pixels);
    put32(out + 38, 2835);
    put32(out + 42, 2835);
}

/* The decoder is given the padded pitch but fills only width*3 bytes per row, and grow never
   clears, so the pad bytes are zeroed here. */
static void clear_row_padding(unsigned char* pixels, int width, int height)
{
    const size_t used = (size_t)width * 3;
    const size_t stride = row_bytes(width);
    if (used == stride)
        return;
    for (int row = 0; row < height; ++row)
        memset(pixels + (size_t)row * stride + used, 0, stride - used);
}

static int write_bitmap(struct shot_floor* f, const struct shot_floor_planes* p)
{
    /* Header plus padded rows: 640x480 gives 54 + 1920*480 = 921654 bytes. */
    const size_t size = BMP_HEADER + row_bytes(p->width) * (size_t)p->height;
    if (grow(&f->bitmap, size) != 0)
        return fail(f, f->bmp_path, "out of memory");
    unsigned char* pixels = f->bitmap.data + BMP_HEADER;
    /* A local copy because p->data decays to const unsigned char* const*, not the const unsigned
       char** the call takes. */
    const unsigned char* data[3] = {p->data[0], p->data[1], p->data[2]};
    bmp_header(f->bitmap.data, p->width, p->height);
    /* Bottom-up BGR is the order BMP stores its rows in, so the decode writes the final pixel
       bytes right after the header. */
    if (tjDecodeYUVPlanes(f->converter, data, p->stride, TJSAMP_420, pixels, p->width,
                          (int)row_bytes(p->width), p->height, TJPF_BGR, TJFLAG_BOTTOMUP) != 0)
        return fail_tj(f, f->bmp_path, f->converter);
    clear_row_padding(pixels, p->width, p->height);
    return replace_file(f, f->bmp_path, f->bitmap.data, size);
}

static int write_jpgconv(struct shot_floor* f, const struct shot_floor_planes* p)
{
    if (reserve(&f->full, p->width, p->height, TJSAMP_420) != 0)
        return fail(f, f->jpgconv_path, "out of memory");
    const unsigned char* data[3] = {p->data[0], p->data[1], p->data[2]};
    unsigned char* target = f->full.data;
    /* size carries the capacity in and the JPEG's length out; TJFLAG_NOREALLOC keeps the encoder
       inside the reserved worst case. */
    unsigned long size = f->full.capacity;
    if (tjCompressFromYUVPlanes(f->compressor, data, p->width, p->stride, p->height, TJSAMP_420,
                                &target, &size, QUALITY, TJFLAG_NOREALLOC) != 0)
        return fail_tj(f, f->jpgconv_path, f->compressor);
    f->full.size = size;
    return replace_file(f, f->jpgconv_path, f->full.data, size);
}

/* Keeps 4:4:4 and 4:2:2 for the reduced encode; any other source sampling is encoded as 4:2:0. */
static int reduced_sampling(int source)
{
    return source == TJSAMP_444 || source == TJSAMP_422 ? source : TJSAMP_420;
}

static int write_reduced(struct shot_floor* f, int width, int height, int subsampling, int divisor)
{
    const tjscalingfactor factor = {1, divisor};
    /* TJSCALED rounds up: 640x480 at divisor 4 gives 160x120. */
    const int w = TJSCALED(width, factor);
    const int h = TJSCALED(height, factor);
    const int sampling = reduced_sampling(subsampling);
    if (grow(&f->pixels, (size_t)w * 3 * (size_t)h) != 0 || reserve(&f->reduced, w, h, sampling))
        return fail(f, f->live_path, "out of memory");
    /* Given the scaled w and h, tjDecompress2 picks the matching scaling factor and decodes
       straight to the reduced size. */
    if (tjDecompress2(f->decompressor, f->full.data, f->full.size, f->pixels.data, w, w * 3, h,
                      TJPF_BGR, 0) != 0)
        return fail_tj(f, f->live_path, f->decompressor);
    unsigned char* target = f->reduced.data;
    unsigned long size = f->reduced.capacity;
    if (tjCompress2(f->compressor, f->pixels.data, w, w * 3, h, TJPF_BGR, &target, &size, sampling,
                    QUALITY, TJFLAG_NOREALLOC) != 0)
        return fail_tj(f, f->live_path, f->compressor);
    f->reduced.size = size;
    return replace_file(f, f->live_path, f->reduced.data, size);
}

static int publish(struct shot_floor* f, int divisor)
{
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    /* The header is read for every divisor, so a bad full buffer fails here even on the copy path. */
    if (tjDecompressHeader3(f->decompressor, f->full.data, f->full.size, &width, &height,
                            &subsampling, &colorspace) != 0)
        return fail_tj(f, f->live_path, f->decompressor);
    if (divisor == 1)
        return replace_file(f, f->live_path, f->full.data, f->full.size);
    return write_reduced(f, width, height, subsampling, divisor);
}

static int write_point(struct shot_floor* f)
{
    const time_t now = time(NULL);
    struct tm local;
    char when[32];
    char text[POINT_BYTES];
    localtime_r(&now, &local);
    strftime(when, sizeof when, "%Y/%m/%d  %H:%M:%S", &local);
    /* n is the formatted length; the head and a 20-character timestamp fit well inside
       POINT_BYTES. */
    const int n = snprintf(text, sizeof text, "%s\"%s\"\r\n", POINT_HEAD, when);
    return replace_file(f, f->point_path, text, (size_t)n);
}

static void name_files(struct shot_floor* f, const char* dir)
{
    snprintf(f->bmp_path, PATH_BYTES, "%s/live.bmp", dir);
    snprintf(f->jpgconv_path, PATH_BYTES, "%s/jpgconv.jpg", dir);
    snprintf(f->live_path, PATH_BYTES, "%s/live.jpg", dir);
    snprintf(f->point_path, PATH_BYTES, "%s/point.txt", dir);
}

struct shot_floor* shot_floor_open(const char* dir)
{
    /* calloc zeroes the handles and buffers, so shot_floor_close can tidy up a state that is only
       partly built. */
    struct shot_floor* f = calloc(1, sizeof *f);
    if (!f)
        return NULL;
    name_files(f, dir);
    f->converter = tjInitDecompress();
    f->compressor = tjInitCompress();
    f->decompressor = tjInitDecompress();
    if (f->converter && f->compressor && f->decompressor)
        return f;
    shot_floor_close(f);
    return NULL;
}

void shot_floor_close(struct shot_floor* f)
{
    if (!f)
        return;
    if (f->converter)
        tjDestroy(f->converter);
    if (f->compressor)
        tjDestroy(f->compressor);
    if (f->decompressor)
        tjDestroy(f->decompressor);
    /* malloc buffers go back through free and tjAlloc buffers through tjFree. */
    free(f->bitmap.data);
    free(f->pixels.data);
    tjFree(f->full.data);
    tjFree(f->reduced.data);
    free(f);
}

int shot_floor_run(struct shot_floor* f, const struct shot_floor_planes* planes, int divisor)
{
    /* The first failure ends the shot and keeps its message; publish depends on the full JPEG that
       write_jpgconv leaves behind. */
    if (write_bitmap(f, planes) != 0 || write_jpgconv(f, planes) != 0 || publish(f, divisor) != 0)
        return -1;
    /* point.txt is written only after the published JPEG is in place. */
    return write_point(f);
}

const char* shot_floor_error(const struct shot_floor* f)
{
    /* Holds the latest failure; a successful run does not clear it. */
    return f->error;
}

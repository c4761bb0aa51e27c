/* The public interface of the Tarnwick calculation module.
 *
 * A host loads libtarnwick.so, takes the default cycle with kvCSgetCycle and runs it with
 * kvCSexecCycle, passing an argument vector such as {"kvRmat", "-Sjob.pcf"} and a host record
 * of three callback pairs. While the run lasts the module hands selected output records to
 * those callbacks; each record is 784 bytes whose first word is its type and whose other
 * fields sit at fixed byte offsets (the family structs below). The outcome of a run is read
 * with kvCSgetSignal: 0 success, 1 error, 100 cancelled. The host asks a running cycle to
 * stop with kvCSsetSignal(cycle, 100).
 *
 * This header is plain C so that hosts in any language can mirror it.
 */
#ifndef TARNWICK_KVCS_H
#define TARNWICK_KVCS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define KVCS_EXPORT __attribute__((visibility("default")))
#else
#define KVCS_EXPORT
#endif

/* A cycle class record; opaque to the host. */
typedef struct kvcs_cycle kvcs_cycle;

/* Text pair: name and text (error, header, parameter, cycle-argument and tool-value records). */
typedef struct output_text_pair {
    int32_t type;
    int32_t unused_4;
    char name[256];   /* byte 8 */
    char text[520];   /* byte 264 */
} output_text_pair;

/* Single text (comment lines, tool text lines, NC text lines). */
typedef struct output_single_text {
    int32_t type;
    int32_t unused_4;
    char text[776];   /* byte 8 */
} output_single_text;

/* Moves, arcs and the point records of channels 30 to 36. */
typedef struct output_move {
    int32_t type;
    int32_t unused_4;
    int32_t flag;     /* byte 8: arc direction, or s-given flag of record 3104 */
    int32_t unused_12[7];
    double x;         /* byte 40 */
    double y;         /* byte 48 */
    double z;         /* byte 56 */
    double cx;        /* byte 64: arc centre x, or rotary value u */
    double cy;        /* byte 72: arc centre y, or rotary value v */
    double cz;        /* byte 80: arc centre z, rotary value w, or the s value of 3104 */
    unsigned char unused_88[696];
} output_move;

/* Modal moves: only the axes whose given-flag is 1 changed. */
typedef struct output_modal_move {
    int32_t type;
    int32_t unused_4;
    int32_t x_given;  /* byte 8 */
    int32_t y_given;  /* byte 12 */
    int32_t z_given;  /* byte 16 */
    int32_t unused_20;
    double x;         /* byte 24 */
    double y;         /* byte 32 */
    double z;         /* byte 40 */
    int32_t u_given;  /* byte 48 */
    int32_t v_given;  /* byte 52 */
    int32_t w_given;  /* byte 56 */
    int32_t unused_60;
    double u;         /* byte 64 */
    double v;         /* byte 72 */
    double w;         /* byte 80 */
    unsigned char unused_88[696];
} output_modal_move;

/* NC points of channel 32. */
typedef struct output_nc_point {
    int32_t type;
    int32_t unused_4;
    double x;         /* byte 8 */
    double y;         /* byte 16 */
    double z;         /* byte 24 */
    double cx;        /* byte 32: arc centre x, or rotary value u */
    double cy;        /* byte 40: arc centre y, or rotary value v */
    double cz;        /* byte 48: arc centre z */
    unsigned char unused_56[728];
} output_nc_point;

/* Job records of channel 12 (parts, contexts, motion marks). */
typedef struct output_job {
    int32_t type;
    int32_t unused_4;
    int32_t number;   /* byte 8 */
    int32_t kind;     /* byte 12: 1 part, 4 context, or the motion mark code */
    char name[256];   /* byte 16 */
    char data[256];   /* byte 272 */
    char usage[256];  /* byte 528 */
} output_job;

/* Point marks of channel 42: the same point three times. */
typedef struct output_point_mark {
    int32_t type;
    int32_t unused_4;
    int32_t zero;     /* byte 8 */
    int32_t unused_12;
    double p[9];      /* bytes 16 to 88: x, y, z three times */
    unsigned char unused_88[696];
} output_point_mark;

typedef union output_record {
    int32_t type;
    output_text_pair pair;
    output_single_text single;
    output_move move;
    output_modal_move modal;
    output_nc_point nc;
    output_job job;
    output_point_mark mark;
    unsigned char bytes[784];
} output_record;

/* A host callback: (cycle, channel number, record, context); the result is ignored. */
typedef int (*kvcs_callback)(kvcs_cycle* cycle, int channel, output_record* record,
                             void* context);

/* The host record: three (callback, context) pairs. Channel 0 goes to A and then B, channels
 * 1 and 2 to B, channels 3 and 40 to C, channels 10, 11, 12, 31, 35, 41 and 42 to A. */
typedef struct host_record {
    kvcs_callback callback_a;
    void* context_a;
    kvcs_callback callback_b;
    void* context_b;
    kvcs_callback callback_c;
    void* context_c;
} host_record;

/* The default cycle (rest machining); never null. */
KVCS_EXPORT kvcs_cycle* kvCSgetCycle(void);
/* Runs a cycle (null: the default one). 1 when the run took place, whatever its outcome;
 * 0 when it could not start. */
KVCS_EXPORT int kvCSexecCycle(kvcs_cycle* cycle, int argc, char** argv, host_record* host);
/* Stores the signal-in word (100 cancel, 104 stop) and returns its previous value. */
KVCS_EXPORT int kvCSsetSignal(kvcs_cycle* cycle, int value);
/* The signal-out word of the last run: 0 success, 1 error, 100 cancelled. */
KVCS_EXPORT int kvCSgetSignal(kvcs_cycle* cycle);

#ifdef __cplusplus
}
#endif

#endif

/* The Z80 routines that unpack the tiles, called from C compiled by SDCC
 * (sdcc -mz80). Installed, link the library beside it:
 *
 *   sdcc -mz80 -I PREFIX/include main.c -L PREFIX/lib -l quillo_tiles.lib
 *
 * (or build the routines' sdasz80 forms and their glue yourself, as the
 * examples/c-unpack Makefile does). With another compiler the header
 * declares the same calls, for host tests and editors; only SDCC's code
 * links against the routines.
 *
 * packed is the first byte of the packed tiles (an array that
 * `quillo pack --syntax c` writes), and count tiles are written (0 writes
 * nothing). Each call returns where the next tile would go, keeps IX and
 * IY, as SDCC's code needs, writes nothing but what it is asked to and its
 * stack, and may be interrupted. The destination must not pass the end of
 * memory.
 *
 * The calls are declared with SDCC's register convention of 4.2
 * (__sdcccall(1)), so that code built with --sdcccall 0 calls them right;
 * but see docs/z80.md about linking such code with Debian's SDCC 4.2. */
#ifndef QUILLO_TILES_H
#define QUILLO_TILES_H

#ifdef __SDCC
#define QUILLO_TILES_CALL __sdcccall(1)
#else
#define QUILLO_TILES_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* 8 bytes a tile into dest, top row first. The small one. */
void *decode_tiles(const void *packed, void *dest, unsigned count) QUILLO_TILES_CALL;

/* The same in three times the bytes, two to three times as fast. */
void *decode_tiles_fast(const void *packed, void *dest, unsigned count) QUILLO_TILES_CALL;

/* Tile number `tile` alone (from 0), its 8 bytes into dest, found by the
 * index that `quillo pack --index` writes after the data (NAME_INDEX[]).
 * It decodes with decode_tiles_fast()'s routine, which is linked with it. */
void *decode_tile_at(const void *packed, const void *index, unsigned tile, void *dest) QUILLO_TILES_CALL;

/* decode_tile_at() in about 110 bytes beyond decode_tiles(), for an index
 * of one entry a tile (--index=1); slower with K tiles an entry. */
void *decode_tile_at_small(const void *packed, const void *index, unsigned tile,
                           void *dest) QUILLO_TILES_CALL;

/* Tiles first to first + count - 1 (count 1 to 256) into dest, by the
 * index. */
void *decode_tiles_from(const void *packed, const void *index, unsigned first, unsigned count,
                        void *dest) QUILLO_TILES_CALL;

/* Into a ZX Spectrum screen's character cells from `cell` (the address of
 * a cell's top row, 4000h-57FFh layout), a tile a cell, its rows 256 bytes
 * apart, the next third after the last cell of one; returns the next
 * cell. */
void *decode_tiles_zx(const void *packed, void *cell, unsigned count) QUILLO_TILES_CALL;

/* 8 OUTs a tile to `port` (its low byte: 98h on the MSX), for a video
 * chip whose address the caller has set; returns just past the last packed
 * byte read. */
void *decode_tiles_to_port(const void *packed, unsigned port, unsigned count) QUILLO_TILES_CALL;

/* Each byte ORed, or XORed, into what dest holds: a sprite over a
 * background; XORed twice, the background comes back. */
void *decode_tiles_or(const void *packed, void *dest, unsigned count) QUILLO_TILES_CALL;
void *decode_tiles_xor(const void *packed, void *dest, unsigned count) QUILLO_TILES_CALL;

#ifdef __cplusplus
}
#endif

#endif

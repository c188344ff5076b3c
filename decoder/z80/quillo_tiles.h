/* The Z80 routines that unpack the tiles, called from C compiled by SDCC
 * (sdcc -mz80). Link the routines' sdasz80 forms and their glue
 * (decode_tiles_c.s, decode_tiles_fast_c.s, decode_tile_at_c.s) beside the
 * program; the examples/c-unpack Makefile shows how.
 *
 * packed is the first byte of the packed tiles (an array that
 * `quillo pack --syntax c` writes), dest takes 8 bytes a tile, top row first,
 * and count tiles are written (0 writes nothing). dest + 8 * count must not
 * pass the end of memory. Each call keeps IX and IY, as SDCC's code needs,
 * writes nothing but dest and its stack, and may be interrupted.
 *
 * The calls are declared with SDCC's register convention of 4.2
 * (__sdcccall(1)), so that code built with --sdcccall 0 calls them right. */
#ifndef QUILLO_TILES_H
#define QUILLO_TILES_H

/* The small one. */
void decode_tiles(const void *packed, void *dest, unsigned count) __sdcccall(1);

/* The same in three times the bytes, two to three times as fast. */
void decode_tiles_fast(const void *packed, void *dest, unsigned count) __sdcccall(1);

/* Tile number `tile` alone (from 0), its 8 bytes into dest, found by the
 * index that `quillo pack --index` writes after the data (NAME_INDEX[]).
 * It decodes with decode_tiles_fast()'s routine, which is linked with it. */
void decode_tile_at(const void *packed, const void *index, unsigned tile, void *dest) __sdcccall(1);

#endif

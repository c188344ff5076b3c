/* Unpacks the packed tiles twice, with decode_tiles() into small_tiles and
 * with decode_tiles_fast() into fast_tiles: 8 bytes a tile in each, as in
 * the binary art the Makefile started from. */
#include "quillo_tiles.h"
#include "tiles.c" /* tiles[] and tiles_TILES, made by the Makefile */

unsigned char small_tiles[tiles_TILES * 8];
unsigned char fast_tiles[tiles_TILES * 8];

void main(void) {
  decode_tiles(tiles, small_tiles, tiles_TILES);
  decode_tiles_fast(tiles, fast_tiles, tiles_TILES);
}

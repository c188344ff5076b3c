/* Unpacks the packed tiles three times: with decode_tiles() into
 * small_tiles, with decode_tiles_fast() into fast_tiles, and one tile at a
 * time, last first, with decode_tile_at() into at_tiles. 8 bytes a tile in
 * each, as in the binary art the Makefile started from. */
#include "quillo_tiles.h"
#include "tiles.h" /* tiles[], tiles_TILES and tiles_INDEX[], made by the Makefile */

unsigned char small_tiles[tiles_TILES * 8];
unsigned char fast_tiles[tiles_TILES * 8];
unsigned char at_tiles[tiles_TILES * 8];

void main(void) {
  unsigned tile;
  decode_tiles(tiles, small_tiles, tiles_TILES);
  decode_tiles_fast(tiles, fast_tiles, tiles_TILES);
  for (tile = tiles_TILES; tile-- > 0;) decode_tile_at(tiles, tiles_INDEX, tile, at_tiles + 8 * tile);
}

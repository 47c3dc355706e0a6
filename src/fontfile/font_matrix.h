// Advance widths of font programs in thousandths of a text-space unit, the
// unit of /Widths, /W and /DW.
#pragma once

namespace tessora::fontfile {

// An advance in glyph space under a font matrix whose horizontal scale is
// `matrix_scale`. The scale is multiplied by 1000 first: 0.001 × 1000 is
// exactly 1 in double precision, so a whole advance under the usual matrix
// stays whole (204 × 0.001 × 1000 is 204.00000000000003, more than one unit
// from 203).
inline double advance_in_thousandths(double advance, double matrix_scale) { return advance * (matrix_scale * 1000.0); }

}  // namespace tessora::fontfile

#pragma once

#include <QFont>

namespace kvx {

// The font of every page and dialog at the template's point size. The
// templates were laid out for a Windows sans serif whose Chinese glyphs came
// from a linked font; here a sans serif with Latin metrics close to it comes
// first and a font with Chinese glyphs second.
QFont DialogFont(int pointSize);

}  // namespace kvx

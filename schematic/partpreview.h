// The Component menu's and Find Component's preview popup draws its part as
// a placed one: a hidden circuit holding that one part, named and given the
// defaults placing would give it, drawn through the page renderer with its
// attribute texts.
#pragma once

// Installs the drawing into the library's popup.
void InstallComponentPreviewDrawing();

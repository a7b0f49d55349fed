// The handle masks of selection frames: which of a rectangle's eight handles
// show, shared by the page rendering and the graphic layer.
#pragma once

// Mask bits in SelectionHandleTable order, and the masks in use.
constexpr unsigned kHandleLeftTop = 0x01;
constexpr unsigned kHandleLeftMiddle = 0x02;
constexpr unsigned kHandleLeftBottom = 0x04;
constexpr unsigned kHandleCentreTop = 0x08;
constexpr unsigned kHandleCentreBottom = 0x10;
constexpr unsigned kHandleRightTop = 0x20;
constexpr unsigned kHandleRightMiddle = 0x40;
constexpr unsigned kHandleRightBottom = 0x80;
constexpr unsigned kHandlesOutside = 0x100;  // every handle 3 units outside the rectangle
constexpr unsigned kHandlesNormalize = 0xF000;
constexpr unsigned kHandlesAll = 0xFF;
constexpr unsigned kHandlesAllNormalized = 0xF0FF;
constexpr unsigned kHandlesSides = 0x5A;     // diamonds
constexpr unsigned kHandlesLineEnds = 0x81;  // the two ends of a line

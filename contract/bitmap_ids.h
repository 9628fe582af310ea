/* The instrument's bitmaps by resource id: the ids its element records name (N)
   and their companions (N + 3), under which the resource script files the pictures
   that the painter paints. Plain macros, so that the resource script includes them
   as the C++ sources do. */
#pragma once

#define BITMAP_BACKGROUND 200
#define BITMAP_COMPASS_CARD 300
#define BITMAP_COMPASS_CARD_MASK 303
#define BITMAP_GLIDESLOPE_POINTER 400
#define BITMAP_COURSE_ARROW 500
#define BITMAP_COURSE_ARROW_MASK 503
#define BITMAP_DEVIATION_BAR 600
#define BITMAP_DEVIATION_BAR_MASK 603
#define BITMAP_CENTRE_MARKS 700
#define BITMAP_DIGIT_STRIP 800
#define BITMAP_DIGIT_WINDOW 803
#define BITMAP_MILES_UNITS_STRIP 900
#define BITMAP_MILES_UNITS_WINDOW 903
#define BITMAP_MILES_FLAG 1000
#define BITMAP_MILES_FLAG_STOWED 1003
#define BITMAP_GLIDESLOPE_FLAG 1100
#define BITMAP_GLIDESLOPE_FLAG_STOWED 1103
#define BITMAP_NAV_FLAG 1200
#define BITMAP_NAV_FLAG_STOWED 1203

/*
 * Draws progress by rewriting one line of standard error: a carriage return starts each drawing
 * and no line feed ends it, so the next one lands on top. The destructor or clear() settles what
 * becomes of the last drawing.
 */
#include "support/progress.h"

#include <unistd.h>

#include <cstdio>

namespace {
constexpr int BarWidth = 30;
}

Progress::Progress(std::string label, int total, bool wanted, std::string unit)
    : label_(std::move(label)), unit_(" " + std::move(unit)), total_(total), shown_(wanted && isatty(2) != 0)
{
}

Progress::~Progress()
{
    if (shown_ && !cleared_)
        std::fputs("\n", stderr);
}

void Progress::clear()
{
    if (shown_ && !cleared_)
        std::fputs("\r\033[K", stderr);
    cleared_ = true;
}

void Progress::update(int done)
{
    if (!shown_)
        return;
    const auto now = std::chrono::steady_clock::now();
    // The final count is drawn however soon it comes, so the bar doesn't stop short.
    if (done < total_ && now - lastDrawn_ < std::chrono::milliseconds(100))
        return;  // a terminal needs no more than ten drawings a second
    lastDrawn_ = now;
    // With done 10 of 40, 10 * 30 / 40 fills 7 cells; a total of 0 gives a full bar instead of a
    // division by zero.
    const int filled = total_ > 0 ? done * BarWidth / total_ : BarWidth;
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.resize(BarWidth, '.');
    std::fprintf(stderr, "\r%s [%s] %3d%% %d/%d%s", label_.c_str(), bar.c_str(), total_ > 0 ? done * 100 / total_ : 100,
                 done, total_, unit_.c_str());
    std::fflush(stderr);
}

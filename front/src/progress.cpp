/*
 * Redraws one line of standard error in place: the carriage return moves back to its start, and
 * the destructor's newline leaves the last bar standing.
 */
#include "progress.h"

#include <unistd.h>

#include <cstdio>

namespace {
constexpr int BarWidth = 30;
}

Progress::Progress(std::string label, int total) : label_(std::move(label)), total_(total), shown_(isatty(2) != 0) {}

Progress::~Progress()
{
    if (shown_)
        std::fputs("\n", stderr);
}

void Progress::update(int done)
{
    if (!shown_)
        return;
    const auto now = std::chrono::steady_clock::now();
    // The final update skips this limit, so the bar ends full.
    if (done < total_ && now - lastDrawn_ < std::chrono::milliseconds(100))
        return;  // a terminal needs no more than ten drawings a second
    lastDrawn_ = now;
    // Rounded down: 50 of 120 frames fill 12 of 30 cells.
    const int filled = total_ > 0 ? done * BarWidth / total_ : BarWidth;
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.resize(BarWidth, '.');
    std::fprintf(stderr, "\r%s [%s] %3d%% %d/%d frames", label_.c_str(), bar.c_str(),
                 total_ > 0 ? done * 100 / total_ : 100, done, total_);
    std::fflush(stderr);
}

/*
 * Plays a table of points back as a source value, pass after pass. Load stores the columns and
 * rewinds; Evaluate searches forward from cursor_ and leaves the interval found in index_, which
 * Commit makes the next starting place. A new pass moves timeOffset_, so the search works on time
 * within the pass.
 */
#include "compiler/waveplayer.h"

#include <utility>

void UserWaveformPlayer::Load(std::vector<double> times, std::vector<double> real, std::vector<double> imaginary,
                              int repeat) {
    times_ = std::move(times);
    real_ = std::move(real);
    imaginary_ = std::move(imaginary);
    // Short value columns are filled up with zeros, so one index serves all three.
    real_.resize(times_.size());
    imaginary_.resize(times_.size());
    repeat_ = repeat;
    loaded_ = true;
    Reset();
}

void UserWaveformPlayer::Evaluate(double x, double& real, double& imaginary) {
    real = imaginary = 0;
    const int n = static_cast<int>(times_.size());
    if (n < 1) return;
    const int last = n - 1;
    double h = x - timeOffset_;
    if (cursor_ > last || h > times_[static_cast<size_t>(last)]) {
        ++passCount_;
        if (passCount_ < repeat_ || repeat_ == -1) {
            // With points ending at 5 and repeat_ 2, x = 6 moves the offset to 5 and plays time 1;
            // past 10 the last value holds.
            timeOffset_ += times_[static_cast<size_t>(last)];
            cursor_ = index_ = 0;
            h = x - timeOffset_;
        } else {
            index_ = last;
            real = real_[static_cast<size_t>(last)];
            imaginary = imaginary_[static_cast<size_t>(last)];
            return;
        }
    }
    if (h <= times_[static_cast<size_t>(cursor_)]) {
        index_ = 0;
        real = real_[0];
        imaginary = imaginary_[0];
        return;
    }
    for (int j = cursor_ + 1; j <= last; ++j) {
        const size_t b = static_cast<size_t>(j), a = b - 1;
        if (h > times_[b]) continue;
        index_ = j - 1;
        const double d = times_[b] - times_[a];
        const double f = d == 0 ? 0.0 : (h - times_[a]) / d;
        real = real_[a] + f * (real_[b] - real_[a]);
        imaginary = imaginary_[a] + f * (imaginary_[b] - imaginary_[a]);
        return;
    }
    index_ = last;
    real = real_[static_cast<size_t>(last)];
    imaginary = imaginary_[static_cast<size_t>(last)];
}

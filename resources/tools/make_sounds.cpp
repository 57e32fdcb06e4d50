// Makes the program's five sounds as 16-bit mono WAV files: short tones, each with its own
// shape, so a clerk tells the outcomes apart without looking. Run by hand when a sound
// changes; the WAVs are committed (see make_sounds.sh).
//   make-sounds OUTPUT_DIR
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

struct Tone {
    double hz; // 0: silence
    int ms;
    bool square; // a harsher timbre for the refusals
};

std::vector<int16_t> render(const std::vector<Tone>& tones, double volume) {
    std::vector<int16_t> samples;
    for (const Tone& tone : tones) {
        const int count = kRate * tone.ms / 1000;
        const int fade = kRate * 5 / 1000; // 5 ms in and out: no clicks
        for (int i = 0; i < count; ++i) {
            double value = 0;
            if (tone.hz > 0) {
                const double phase = std::sin(2 * kPi * tone.hz * i / kRate);
                value = tone.square ? (phase >= 0 ? 0.55 : -0.55) + 0.45 * phase : phase;
                const double envelope = std::min({1.0, double(i) / fade, double(count - i) / fade});
                value *= envelope;
            }
            samples.push_back(int16_t(std::lround(value * volume * 32767)));
        }
    }
    return samples;
}

void put32(std::ofstream& out, uint32_t v) {
    const char bytes[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    out.write(bytes, 4);
}
void put16(std::ofstream& out, uint16_t v) {
    const char bytes[2] = {char(v), char(v >> 8)};
    out.write(bytes, 2);
}

bool writeWav(const std::string& path, const std::vector<int16_t>& samples) {
    std::ofstream out(path, std::ios::binary);
    const uint32_t dataBytes = uint32_t(samples.size() * 2);
    out.write("RIFF", 4);
    put32(out, 36 + dataBytes);
    out.write("WAVEfmt ", 8);
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, 1); // mono
    put32(out, kRate);
    put32(out, kRate * 2);
    put16(out, 2);
    put16(out, 16);
    out.write("data", 4);
    put32(out, dataBytes);
    for (const int16_t s : samples)
        put16(out, uint16_t(s));
    return bool(out);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-sounds OUTPUT_DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    struct Sound {
        const char* name;
        std::vector<Tone> tones;
        double volume;
    };
    const Sound sounds[] = {
        // Found: a quick rising pair.
        {"lookup_hit", {{1046.5, 60, false}, {0, 15, false}, {1568.0, 80, false}}, 0.5},
        // Not found: one flat, lower tone.
        {"lookup_miss", {{392.0, 180, false}}, 0.5},
        // Accepted: a bright rising triad.
        {"accepted", {{784.0, 70, false}, {987.8, 70, false}, {1318.5, 120, false}}, 0.5},
        // Failed: two falling, buzzing tones.
        {"failed", {{311.1, 150, true}, {0, 30, false}, {207.7, 220, true}}, 0.4},
        // Scan refused: three short, high buzzes.
        {"scan_refused",
         {{1760.0, 45, true},
          {0, 35, false},
          {1760.0, 45, true},
          {0, 35, false},
          {1760.0, 45, true}},
         0.35},
    };
    for (const Sound& sound : sounds) {
        const std::string path = dir + "/" + sound.name + ".wav";
        if (!writeWav(path, render(sound.tones, sound.volume))) {
            std::fprintf(stderr, "make-sounds: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}

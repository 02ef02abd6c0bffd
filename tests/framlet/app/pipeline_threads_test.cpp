// framlet's build on one, two and many threads: the same animation, palette
// file, printed lines and files left behind, byte for byte, for runs that
// finish and for runs stopped by a fatal error on a later frame.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framlet/app/arguments.h"
#include "framlet/app/pipeline.h"
#include "framlet/core/tracked.h"
#include "tests/e2e/flc_fixture.h"
#include "tests/framlet/app/front_fixture.h"

namespace {

using flc_fixture::Bytes;
using flc_fixture::Picture;
using flc_fixture::Rgb;

constexpr int kWidth = 601, kHeight = 443;  // two uneven bands of rows
constexpr int kGifWidth = 61, kGifHeight = 37;

struct Outcome {
  int status = 0;
  std::string printed;
  std::string errors;
  std::vector<std::string> folder;
  std::vector<Bytes> files;
  bool operator==(const Outcome&) const = default;
};

std::vector<Rgb> table(int shift) {
  std::vector<Rgb> entries;
  for (int i = 0; i < 256; ++i)
    entries.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                       static_cast<std::uint8_t>(i * 7 + shift)});
  return entries;
}

Bytes gifIndices(int k, std::size_t count) {
  Bytes indices;
  for (std::size_t i = 0; i < count; ++i)
    indices.push_back(static_cast<std::uint8_t>((i * 5 + static_cast<std::size_t>(k) * 11) % 256));
  return indices;
}

class PipelineThreads : public front_test::FrontTest {
 protected:
  void SetUp() override {
    FrontTest::SetUp();
    for (int k = 0; k < 4; ++k) {
      Picture picture(kWidth, kHeight);
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
          picture.at(x, y) = {static_cast<std::uint8_t>(x + 9 * k),
                              static_cast<std::uint8_t>(y * 3),
                              static_cast<std::uint8_t>((x ^ y) + 40 * k)};
      flc_fixture::writeTga24(dir_.file("f" + std::to_string(k) + ".tga"), picture);
    }
    flc_fixture::writeTga24(dir_.file("small.tga"), Picture(kWidth, kHeight - 1));
    // Ends in the middle of its pixels: the rows it does not reach keep what
    // the frame buffer held.
    Bytes shortTga = testing_support::readBytes(dir_.file("f2.tga"));
    shortTga.resize(shortTga.size() / 3);
    writeFile("short.tga", shortTga);
    const std::size_t pixels = static_cast<std::size_t>(kGifWidth) * kGifHeight;
    for (int k = 0; k < 5; ++k) {
      writeFile("g" + std::to_string(k) + ".gif",
                flc_fixture::makeGif(kGifWidth, kGifHeight, table(0), 8, gifIndices(k, pixels)));
    }
    writeFile("other.gif",
              flc_fixture::makeGif(kGifWidth, kGifHeight, table(3), 8, gifIndices(9, pixels)));
    // Ends its image early: the pixels it does not reach keep what the frame
    // buffer held.
    writeFile("part.gif",
              flc_fixture::makeGif(kGifWidth, kGifHeight, table(0), 8, gifIndices(7, pixels / 3)));
    Bytes cut = flc_fixture::makeGif(kGifWidth, kGifHeight, table(0), 8, gifIndices(8, pixels));
    cut.resize(cut.size() / 2);
    writeFile("cut.gif", cut);
    writeFile("junk.bin", Bytes(300, 0x42));
    writeFile("kept.flc", Bytes(50, 0x17));
  }

  void writeFile(const std::string& name, const Bytes& bytes) const {
    testing_support::writeBytes(dir_.file(name), bytes);
  }

  std::vector<std::string> listing() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
      names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  int workerThreads = 0;  // what the last run's build settled on

  // The command line's words after the program name; `outputs` are read
  // back once the build has finished or stopped.
  Outcome run(int threads, const std::vector<std::string>& arguments,
              const std::vector<std::string>& outputs) {
    Outcome outcome;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    try {
      flc::RunSettings settings;
      flc::InputList inputs;
      flc::ScanArguments(settings, inputs, arguments);
      flc::CompleteSettings(settings, inputs);
      auto state = std::make_unique<flc::PipelineState>();
      state->worker_threads = threads;
      // Many threads: the sampling scans go to threads of their own however
      // few pixels there are.
      if (threads > 2) state->pixels_worth_scan_threads = 0;
      outcome.status = flc::RunBuild(*state, settings, inputs);
      workerThreads = state->worker_threads;
    } catch (const flc::FatalStop& stop) {
      outcome.status = flc::ReportFatal(stop);
    }
    std::fflush(stdout);
    std::fflush(stderr);
    outcome.printed = testing::internal::GetCapturedStdout();
    outcome.errors = testing::internal::GetCapturedStderr();
    flc::TrackedCloseAll();
    flc::TrackedFreeAll();
    outcome.folder = listing();
    for (const std::string& name : outputs)
      outcome.files.push_back(testing_support::readBytes(dir_.file(name)));
    return outcome;
  }
};

TEST_F(PipelineThreads, EveryThreadCountWritesAndPrintsWhatOneThreadDoes) {
  struct Job {
    std::vector<std::string> arguments;
    std::vector<std::string> outputs;
    const char* expected;  // in what is printed, or in the fatal message
  };
  const std::vector<std::string> tgas = {"f0.tga", "f1.tga", "f2.tga", "f3.tga"};
  const auto with = [](std::vector<std::string> words, const std::vector<std::string>& frames) {
    words.insert(words.end(), frames.begin(), frames.end());
    return words;
  };
  // The first job saves the palette the third one reads.
  const std::vector<Job> jobs = {
      {with({"-i", "-s", "saved.col", "-o", "ping.flc"}, tgas),
       {"ping.flc", "saved.col"},
       "Remapping colors..."},
      {with({"-z50", "-k64", "-o", "sampled.flc"}, tgas), {"sampled.flc"}, "Quantizing"},
      {with({"-p", "saved.col", "-o", "mapped.flc"}, tgas), {"mapped.flc"}, "inverse palette"},
      {with({"-o", "frames.gif"}, tgas), {"frames.gif"}, "Done!"},
      {with({"-o", "cut.flc"}, {"f0.tga", "f1.tga", "short.tga", "f3.tga", "f0.tga"}),
       {"cut.flc"},
       "Remapping colors..."},
      // Text drawn on the frames: the build encodes what it drew.
      {with({"-i", "-t", "5,9,'T %4.1f',DOUBLE,1,.5", "-o", "stamped.flc"}, tgas),
       {"stamped.flc"},
       "Remapping colors..."},
      {with({"-i", "-o", "gifs.flc"}, {"g0.gif", "g1.gif", "part.gif", "g2.gif", "g3.gif"}),
       {"gifs.flc"},
       "Done!"},
      {with({"-o", "palettes.flc"}, {"g0.gif", "g1.gif", "other.gif", "g2.gif"}),
       {"palettes.flc"},
       "palette differs"},
      {with({"-k200", "-z100", "-o", "quantized.flc"},
            {"g0.gif", "other.gif", "part.gif", "g4.gif"}),
       {"quantized.flc"},
       "Quantizing"},
      {with({"-k", "-z30", "-i", "-o", "drawn.flc"},
            {"g0.gif", "g1.gif", "g2.gif", "other.gif", "g3.gif", "g4.gif", "part.gif"}),
       {"drawn.flc"},
       "Sampling 30% of images (random)"},
      {with({"-o", "kept.flc"}, {"f0.tga", "f1.tga", "f2.tga", "small.tga", "f3.tga"}),
       {"kept.flc"},
       "frames must all be the same size"},
      {with({"-o", "kept.flc"}, {"g0.gif", "g1.gif", "g2.gif", "junk.bin", "g3.gif"}),
       {"kept.flc"},
       "can't determine file type"},
      {with({"-o", "kept.flc"}, {"g0.gif", "g1.gif", "cut.gif", "g2.gif", "g3.gif"}),
       {"kept.flc"},
       "LoadGIF failure"},
  };
  for (const Job& job : jobs) {
    const Outcome alone = run(1, job.arguments, job.outputs);
    EXPECT_NE((alone.printed + alone.errors).find(job.expected), std::string::npos)
        << job.outputs[0] << ":\n"
        << alone.printed << alone.errors;
    for (int threads : {2, 16}) {
      const Outcome shared = run(threads, job.arguments, job.outputs);
      EXPECT_EQ(shared.status, alone.status) << job.outputs[0] << " on " << threads;
      EXPECT_EQ(shared.printed, alone.printed) << job.outputs[0] << " on " << threads;
      EXPECT_EQ(shared.errors, alone.errors) << job.outputs[0] << " on " << threads;
      EXPECT_EQ(shared.folder, alone.folder) << job.outputs[0] << " on " << threads;
      EXPECT_TRUE(shared.files == alone.files) << job.outputs[0] << " on " << threads;
    }
  }
}

}  // namespace

TEST_F(PipelineThreads, TheBuildTakesItsThreadsFromTheCpusItMayUse) {
  // The affinity mask belongs to the thread: a build on a thread pinned to
  // one CPU must settle on one worker, whatever the machine has.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  int first = 0;
  while (!CPU_ISSET(first, &allowed)) ++first;
  Outcome outcome;
  std::thread pinned([&] {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    outcome = run(0, {"-q", "-o", "anim", "f0.tga", "f1.tga", "f2.tga"}, {"anim.flc"});
  });
  pinned.join();
  EXPECT_EQ(outcome.status, 0) << outcome.errors;
  EXPECT_EQ(workerThreads, 1);
}

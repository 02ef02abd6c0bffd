// framlet's build on one, two and many threads: the same animation, palette
// file and printed lines, byte for byte, from frames large enough to be
// shared out among threads.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "flcbuild/front/arguments.h"
#include "flcbuild/front/pipeline.h"
#include "tests/e2e/flc_fixture.h"
#include "tests/flcbuild/front/front_fixture.h"

namespace {

using flc_fixture::Bytes;
using flc_fixture::Picture;

constexpr int kWidth = 1031, kHeight = 643;  // five uneven bands of rows
constexpr int kFrames = 4;

struct Outcome {
  std::string printed;
  std::vector<Bytes> files;
};

class PipelineThreads : public front_test::FrontTest {
 protected:
  void SetUp() override {
    FrontTest::SetUp();
    for (int k = 0; k < kFrames; ++k) {
      Picture picture(kWidth, kHeight);
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
          picture.at(x, y) = {static_cast<std::uint8_t>(x + 9 * k),
                              static_cast<std::uint8_t>(y * 3),
                              static_cast<std::uint8_t>((x ^ y) + 40 * k)};
      flc_fixture::writeTga24(dir_.file("f" + std::to_string(k) + ".tga"), picture);
    }
  }

  // The command line's words after the program name; `outputs` are read
  // back once the build is done.
  Outcome run(int threads, const std::vector<std::string>& words,
              const std::vector<std::string>& outputs) {
    std::vector<std::string> arguments = words;
    for (int k = 0; k < kFrames; ++k) arguments.push_back("f" + std::to_string(k) + ".tga");
    flc::RunSettings settings;
    flc::InputList inputs;
    flc::ScanArguments(settings, inputs, arguments);
    flc::CompleteSettings(settings, inputs);
    auto state = std::make_unique<flc::PipelineState>();
    state->worker_threads = threads;
    testing::internal::CaptureStdout();
    const int status = flc::RunBuild(*state, settings, inputs);
    std::fflush(stdout);
    Outcome outcome{testing::internal::GetCapturedStdout(), {}};
    EXPECT_EQ(status, 0);
    for (const std::string& name : outputs)
      outcome.files.push_back(testing_support::readBytes(dir_.file(name)));
    return outcome;
  }
};

TEST_F(PipelineThreads, EveryThreadCountWritesAndPrintsWhatOneThreadDoes) {
  struct Job {
    std::vector<std::string> words;
    std::vector<std::string> outputs;
  };
  // The first job saves the palette the third one reads.
  const std::vector<Job> jobs = {
      {{"-i", "-s", "saved.col", "-o", "ping.flc"}, {"ping.flc", "saved.col"}},
      {{"-z50", "-k64", "-o", "sampled.flc"}, {"sampled.flc"}},
      {{"-p", "saved.col", "-o", "mapped.flc"}, {"mapped.flc"}},
      {{"-o", "frames.gif"}, {"frames.gif"}},
  };
  for (const Job& job : jobs) {
    const Outcome alone = run(1, job.words, job.outputs);
    ASSERT_NE(alone.printed.find("Remapping colors..."), std::string::npos);
    for (int threads : {2, 16}) {
      const Outcome shared = run(threads, job.words, job.outputs);
      EXPECT_EQ(shared.printed, alone.printed) << job.outputs[0] << " on " << threads;
      EXPECT_TRUE(shared.files == alone.files) << job.outputs[0] << " on " << threads;
    }
  }
}

}  // namespace

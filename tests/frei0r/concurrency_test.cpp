// frei0r hosts run several instances from several threads at once, while
// the module holds one frame at a time: every instance must still get the
// frames it gets alone, with its own settings and size.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "tests/frei0r/plugin_api.h"
#include "tests/frei0r/rgba_pictures.h"

namespace korvex::frei0r_testing {
namespace {

struct Job {
  int32_t width;
  int32_t height;
  // One position from 0 to 1 for each slider.
  double positions[kSliderCount];
};

TEST(ConcurrencyTest, InstancesOnTwoThreadsGetWhatTheyGetAlone) {
  const PluginApi* api = pluginApi();
  ASSERT_NE(api, nullptr);
  testing::SeededRandom random;
  // Two sizes and two settings, so any mix-up of size or settings between instances shows in the
  // output.
  const Job jobs[] = {{96, 54, {1.0, 0.0, 0.0}}, {37, 71, {0.1, 1.0, 0.02}}};
  constexpr int kRounds = 40;

  std::vector<RgbaPicture> inputs, alone;
  // References are made one instance at a time, before any thread starts.
  for (const Job& job : jobs) {
    inputs.push_back(randomPicture(job.width, job.height, random));
    Effect effect(*api, job.width, job.height);
    for (int i = 0; i < kSliderCount; ++i) effect.set(i, job.positions[i]);
    alone.push_back(effect.apply(inputs.back()));
  }
  // Both settings must change the picture. Otherwise a module that leaves frames alone would match
  // its reference.
  ASSERT_NE(alone[0].pixels, inputs[0].pixels);
  ASSERT_NE(alone[1].pixels, inputs[1].pixels);

  // One slot per job, each written only by its own thread and read after join, so no lock is
  // needed.
  std::vector<std::string> failures(std::size(jobs));
  std::atomic<int> ready{0};
  auto run = [&](size_t j) {
    const Job& job = jobs[j];
    Effect effect(*api, job.width, job.height);
    for (int i = 0; i < kSliderCount; ++i) effect.set(i, job.positions[i]);
    RgbaPicture output{job.width, job.height, std::vector<uint32_t>(inputs[j].pixels.size())};
    // A barrier: neither thread renders until both effects exist with their settings, so the
    // rounds overlap.
    ready.fetch_add(1);
    while (ready.load() < static_cast<int>(std::size(jobs))) std::this_thread::yield();
    for (int round = 0; round < kRounds; ++round) {
      // Alternately in place, so that aliased frames meet the other thread too.
      if (round % 2 == 0) {
        api->update(effect.handle(), round, inputs[j].pixels.data(), output.pixels.data());
      } else {
        output.pixels = inputs[j].pixels;
        api->update(effect.handle(), round, output.pixels.data(), output.pixels.data());
      }
      // The first mismatch is kept, and the thread stops.
      if (const auto same = samePicture(alone[j], output); !same) {
        failures[j] = "round " + std::to_string(round) + ": " + same.message();
        return;
      }
    }
  };
  // Job 1 runs on a new thread and job 0 on this one.
  std::thread other(run, 1);
  run(0);
  other.join();
  for (size_t j = 0; j < std::size(jobs); ++j)
    EXPECT_TRUE(failures[j].empty()) << jobs[j].width << "x" << jobs[j].height << " instance, "
                                     << failures[j];
}

// frei0r lets hosts make and drop instances and ask for the plug-in's
// description on any thread while others render.
TEST(ConcurrencyTest, InstancesComeAndGoWhileAnotherRenders) {
  const PluginApi* api = pluginApi();
  ASSERT_NE(api, nullptr);
  testing::SeededRandom random;
  const RgbaPicture steadyInput = randomPicture(80, 45, random);
  RgbaPicture steadyAlone;
  {
    Effect effect(*api, steadyInput.width, steadyInput.height);
    effect.set(0, 0.5);
    steadyAlone = effect.apply(steadyInput);
  }
  struct Passing {
    int32_t width;
    int32_t height;
    RgbaPicture input;
    RgbaPicture alone;
  };
  std::vector<Passing> passing;
  for (const auto& [width, height] :
       {std::pair{1, 1}, std::pair{7, 5}, std::pair{33, 60}, std::pair{120, 9}}) {
    // Sizes go down to 1 x 1, each with its reference made alone.
    Passing p{width, height, randomPicture(width, height, random), {}};
    Effect effect(*api, width, height);
    effect.set(1, 1.0);
    p.alone = effect.apply(p.input);
    passing.push_back(std::move(p));
  }

  constexpr int kRounds = 30;
  std::atomic<bool> done{false};
  std::string steadyFailure;
  std::thread steady([&] {
    Effect effect(*api, steadyInput.width, steadyInput.height);
    effect.set(0, 0.5);
    // Stops at the first failure. steadyFailure is read only after join.
    for (int round = 0; round < kRounds && steadyFailure.empty(); ++round)
      if (const auto same = samePicture(steadyAlone, effect.apply(steadyInput)); !same)
        steadyFailure = "round " + std::to_string(round) + ": " + same.message();
    // Lets the main loop stop once it has also done kRounds.
    done = true;
  });
  int round = 0;
  // Keeps making instances while the steady thread renders, and runs at least kRounds times even
  // if that thread ends first.
  while (!done.load() || round < kRounds) {
    Passing& p = passing[round % passing.size()];
    f0r_plugin_info_t info{};
    // The description is asked for while rendering goes on, and it must still report every slider.
    api->getPluginInfo(&info);
    EXPECT_EQ(info.num_params, kSliderCount);
    // A fresh instance each round, of a size the steady instance does not have.
    Effect effect(*api, p.width, p.height);
    effect.set(1, 1.0);
    const auto same = samePicture(p.alone, effect.apply(p.input));
    // No early return: the other thread must be joined.
    if (!same) {
      ADD_FAILURE() << p.width << "x" << p.height << ", round " << round << ": " << same.message();
      break;
    }
    ++round;
  }
  steady.join();
  EXPECT_TRUE(steadyFailure.empty()) << steadyFailure;
}

}  // namespace
}  // namespace korvex::frei0r_testing

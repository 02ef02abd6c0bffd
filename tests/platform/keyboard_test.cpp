// The key queue's Ctrl keys keep their place among the other keys.
#include "platform/keyboard.h"

#include <gtest/gtest.h>

#include "platform/pointer.h"

namespace {

TEST(ControlKeys, EachIsDueOnlyOnceTheKeysBeforeItAreTaken) {
  platform::KeyQueue queue;
  platform::pushControlKey(queue, 'z');
  // An extended key goes in as two codes, kKeyExtended and then 77, so two takes must pass before
  // the 'Z' behind it is due.
  platform::pushExtendedKey(queue, 77);
  platform::pushControlKey(queue, 'Z');
  platform::pushKey(queue, 'g');
  char letter = 0;
  std::uint8_t key = 0;
  ASSERT_TRUE(platform::takeControlKey(queue, letter));
  EXPECT_EQ(letter, 'z');
  // Ctrl+Shift+Z came after both codes of the arrow.
  EXPECT_FALSE(platform::takeControlKey(queue, letter));
  ASSERT_TRUE(platform::takeQueuedKey(queue, key));
  EXPECT_EQ(key, platform::kKeyExtended);
  // One code of the arrow is still queued, and that is enough to hold 'Z' back.
  EXPECT_FALSE(platform::takeControlKey(queue, letter));
  ASSERT_TRUE(platform::takeQueuedKey(queue, key));
  EXPECT_EQ(key, 77);
  ASSERT_TRUE(platform::takeControlKey(queue, letter));
  EXPECT_EQ(letter, 'Z');
  // Only the plain 'g' is left; the refused take must leave it for takeQueuedKey.
  EXPECT_FALSE(platform::takeControlKey(queue, letter));
  ASSERT_TRUE(platform::takeQueuedKey(queue, key));
  EXPECT_EQ(key, 'g');
}

TEST(Wheel, NotchesAddUpUntilTaken) {
  platform::PointerInput pointer;
  platform::pointerWheel(pointer, 1);
  platform::pointerWheel(pointer, 2);
  platform::pointerWheel(pointer, -1);
  // The sum is 1 + 2 - 1 = 2, and taking it resets the count, so a second take gives 0.
  EXPECT_EQ(platform::takeWheelNotches(pointer), 2);
  EXPECT_EQ(platform::takeWheelNotches(pointer), 0);
}

}  // namespace

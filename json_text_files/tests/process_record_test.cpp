// The process record as a copy of the library finds it, and the test that
// keeps another copy's new-handler from being taken for the host's.

#include "process_record_layout.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "json_text_files/files.h"

namespace {

TEST(ProcessRecord, IsTakenOnceAndReadThroughTheFrozenPrefix) {
  jtf::process::Record& record = jtf::process::record();
  EXPECT_EQ(&record, &jtf::process::record());
  EXPECT_GE(record.version, jtf::process::kFirstRecordVersion);
  EXPECT_GE(record.size, sizeof(jtf::process::Record));
  EXPECT_EQ(record.adopted.load(), 1u) << "a program's copy serves the process";
  EXPECT_EQ(record.signal_handler, &jtf::process::on_termination_signal);
}

TEST(ProcessRecord, TellsCodeOfACopyOfTheLibraryFromAnyOtherCode) {
  // This test program links the library, and so carries its note.
  EXPECT_TRUE(jtf::process::lies_in_a_copy(reinterpret_cast<const void*>(&jtf::process::give_back_reserve)));
  EXPECT_TRUE(jtf::process::lies_in_a_copy(reinterpret_cast<const void*>(&jtf::metadata_readable)));
  // The C library does not; nor does memory that holds no file.
  EXPECT_FALSE(jtf::process::lies_in_a_copy(reinterpret_cast<const void*>(&std::abort)));
  int on_the_stack = 0;
  EXPECT_FALSE(jtf::process::lies_in_a_copy(&on_the_stack));
}

}  // namespace

/*
 * Checks the index converter, the folder table reader, the redirect scan and the name check,
 * mostly on index images built in memory, against exact listing bytes, raw bytes, log lines and
 * g_run fields. The fixture's Convert writes an image to disk, runs Index_Convert and leaves the
 * kept bytes in raw, so a test that hands raw to Folder_Table_Read or Redirect_Scan has to convert
 * first. The log and g_run are shared state: a test that provokes several errors calls Log_Reset
 * between them, while Redirect_Scan clears its own table. The last tests read stored indexes, one
 * of them side by side with msiecfexport where that tool is on the PATH.
 */
#include "pipeline/index_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>

#include "base/log_console.h"
#include "base/run_state.h"
#include "platform/codepage.h"
#include "tests/support/index_image.h"
#include "tests/support/run_fixture.h"
#include "tests/support/test_util.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The builders below rely on a write past the end lengthening the string: in Url_Head the record
// is 4 bytes long when the block count goes in at offset 4.
void Put_U32(std::string* img, size_t at, uint32_t v) { Img_Put_U32(*img, at, v); }
// Bytes already at the spot are overwritten, not moved, so a record can be dropped into a filled
// image without shifting the offsets of the others. A std::string argument brings its NULs along;
// a plain literal ends at its first one.
void Put(std::string* img, size_t at, std::string_view text) { Img_Put(*img, at, text); }

Bytes To_Bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

// The first 57 bytes of a URL record: signature, block count, 48 filler
// bytes and the folder number at offset 56.
std::string Url_Head(uint32_t blocks, unsigned char folder, char filler = '.') {
  // 4 signature bytes, 4 count bytes and 48 filler bytes make 56, which puts the folder number at
  // offset 56, where the matcher takes it.
  std::string r = "URL ";
  // The low byte comes first. The matcher wants the three upper bytes to be 0, so counts up to 255
  // give a record and 256 does not.
  Put_U32(&r, 4, blocks);
  r.append(48, filler);
  r.push_back(static_cast<char>(folder));
  return r;
}

// A small index as the browser lays it out: header with four cache folders,
// a URL record at 0x200, the hash entry a redirect names at 0x300, and a
// REDR record at 0x400 that leads to the URL record.
constexpr size_t kImageSize = 0x600;
// The URL record and the hash entry are reached by stored offsets and could lie anywhere.
constexpr size_t kUrlAt = 0x200;
constexpr size_t kHashAt = 0x300;
// Must stay a multiple of 128, the step of Redirect_Scan: 0x400 is 8 * 128.
constexpr size_t kRedrAt = 0x400;
// Stored both in the REDR record and in the hash entry; the scan accepts the entry when its key
// equals the record's or is 2 greater.
constexpr uint32_t kKey = 0x12345678;
const char kPageUrl[] = "http://www.example.com/dir/page.html";
const char kRedirectUrl[] = "http://go.example.com/r?id=1";

// The redirect is resolved in two hops: the REDR word at +8 gives 0x300, and the hash entry's
// second word there gives 0x200, where the scan looks for the first http address. The image starts
// as all NULs, which also terminate the texts put into it.
std::string Make_Image() {
  std::string img(kImageSize, '\0');
  // The file counts between the names are never read.
  Img_Header(img, {"AAAA0001", "BBBB0002", "CCCC0003", "DDDD0004"}, {0, 0x01010101, 0x01010101, 0x01010101});
  // 0x58 + 36 is 0x7C, the four bytes right after the fourth name, which runs from 0x74 to 0x7B.
  Put_U32(&img, 0x58 + 12 * 3, 0x01010101);
  std::string rec = Url_Head(2, 2);
  // Offsets 0x34 to 0x37 are the last four filler bytes, just ahead of the folder number at 0x38,
  // so the record still matches.
  Put_U32(&rec, 0x34, 0x68);  // the browser's location offset (not read)
  // Pads the 57-byte head to 104 bytes, so that the address starts at the offset stored above.
  rec.resize(0x68, '\0');
  rec += kPageUrl + std::string(1, '\0') + "page[1].htm" + std::string(1, '\0') +
         "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n" + std::string(1, '\0');
  Put(&img, kUrlAt, rec);
  // The key comes first and the target offset 4 bytes later; Redirect_Scan reads the two words
  // separately and needs both inside the image.
  Put_U32(&img, kHashAt, kKey);
  Put_U32(&img, kHashAt + 4, kUrlAt);
  std::string redr = "REDR";
  // A count of 1 leaves the byte at +5 zero, which the scan requires next to the signature.
  Put_U32(&redr, 4, 1);
  Put_U32(&redr, 8, kHashAt);
  Put_U32(&redr, 12, kKey);
  Put(&redr, 16, kRedirectUrl);
  Put(&img, kRedrAt, redr);
  return img;
}

// Collects the folder numbers in listing order. It searches for the text anywhere, so "dir# = "
// inside a record's own data would count too.
std::vector<int> Dir_Numbers(const std::string& listing) {
  std::vector<int> out;
  for (size_t at = listing.find("dir# = "); at != std::string::npos;
       at = listing.find("dir# = ", at + 1)) {
    // The prefix is 7 characters long, and atoi stops at the CR that follows the digits.
    out.push_back(std::atoi(listing.c_str() + at + 7));
  }
  return out;
}

// Cuts at CR LF and drops the terminators. Empty lines are kept, so "\r\n\r\n" gives two; a rest
// without a line end becomes a last line, while a listing that ends in CR LF gets no extra empty
// one.
std::vector<std::string> Split_Lines(const std::string& listing) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t at = listing.find("\r\n"); at != std::string::npos; at = listing.find("\r\n", start)) {
    lines.push_back(listing.substr(start, at - start));
    start = at + 2;
  }
  if (start < listing.size()) lines.push_back(listing.substr(start));
  return lines;
}

class IndexReaderTest : public Run_Fixture {
 protected:
  // The two paths below are built from root, and members are initialized in declaration order, so
  // root has to stay first.
  std::string root = cache;
  // The code under test gets backslash paths, while the test's own file helpers name the same
  // files with forward slashes.
  std::string index_path = root + "\\index.dat";
  std::string listing_path = root + "\\CVN_index.txt";
  Bytes raw;
  // Writes the index file, converts it and gives the listing's bytes.
  std::string Convert(std::string_view index_bytes) {
    Write_File(root + "/index.dat", index_bytes);
    // The result is dropped here. A failed conversion shows in the log and in raw, which is then
    // emptied.
    Index_Convert(index_path, listing_path, &raw);
    return Read_File(root + "/CVN_index.txt");
  }
};

// ---- the listing --------------------------------------------------------------

TEST_F(IndexReaderTest, ListingRendersBytesAndAUrlRecordAsDirLineAddressNameAndHeader) {
  // Covers the edges of the byte map: 0x01, 0x1F, 0x80 and 0xFF turn into blanks, 0x20, 0x7E and
  // 0x7F stay. The CR and LF inside the HTTP header lie below 32, so they become blanks as well
  // and do not break the line.
  std::string in = std::string("ab\x01\x1f\x20\x7e\x7f\x80\xff", 9) + std::string(1, '\0') +
                   Url_Head(2, 7, 'A') + "http://h/x" + std::string(1, '\0') + "page[1].htm" +
                   std::string(1, '\0') + "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n" +
                   std::string(1, '\0');
  // After "URL" come two blanks, the signature's own and the count byte 2, then three line ends
  // for the count's zero bytes. The folder byte gives the dir# line plus one more line end for
  // itself.
  std::string want = std::string("ab   ~\x7f  \r\n") + "URL  \r\n\r\n\r\n" + std::string(48, 'A') +
                     "\r\ndir# = 7\r\n\r\n" + "http://h/x\r\n" + "page[1].htm\r\n" +
                     "HTTP/1.1 200 OK  Content-Type: text/html    \r\n";
  EXPECT_EQ(Convert(in), want);
  EXPECT_EQ(raw, To_Bytes(in));
  EXPECT_EQ(g_run.raw_count, static_cast<int64_t>(in.size()));
  EXPECT_EQ(g_log.write_pos, 0);
}

// A byte that breaks a match is consumed and not tried as a new start. In "UURL" the second U ends
// the match begun by the first, leaving "RL" without its U; in "UUURL" the third U finds the
// matcher idle again and the record counts.
TEST_F(IndexReaderTest, UrlRecordMatcherCases) {
  const std::string tail = "http://h/" + std::string(1, '\0');
  std::string nested = Url_Head(2, 3);
  // Puts a whole signature and count at offsets 10 to 17. The matcher passes over offsets 8 to 55
  // unseen, so just the outer folder 3 is reported.
  nested.replace(10, 8, Url_Head(2, 9).substr(0, 8));
  std::string u_folder = Url_Head(2, 'U');  // folder byte "U", then the rest of a signature
  // If the folder byte "U" (85) also began a match, the bytes after it would complete a second
  // record and 4 would be listed too.
  u_folder += Url_Head(2, 4).substr(1);
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<int> dirs;
  } cases[] = {
      {"valid", Url_Head(2, 3) + tail, {3}},
      {"block count 255", Url_Head(255, 3) + tail, {3}},
      {"block count 256", Url_Head(256, 3) + tail, {}},
      {"upper count byte set", Url_Head(0x01000002, 3) + tail, {}},
      {"UURL: second U consumed by the failed match", "U" + Url_Head(2, 3) + tail, {}},
      {"UUURL: third U starts again", "UU" + Url_Head(2, 3) + tail, {3}},
      {"lower case signature", "url " + Url_Head(2, 3).substr(4) + tail, {}},
      {"no blank after URL", "URLX" + Url_Head(2, 3).substr(4) + tail, {}},
      {"folder 255", Url_Head(2, 255) + tail, {255}},
      {"folder 0", Url_Head(2, 0) + tail, {0}},
      {"signature inside the first 57 bytes is not a record", nested + tail, {3}},
      {"folder byte is not examined as a record start", u_folder + tail, {85}},
      {"record right after a folder byte", Url_Head(2, 3) + Url_Head(2, 4) + tail, {3, 4}},
  };
  for (const Case& c : cases) {
    // The letters around the case hold no "U", so they cannot add to or start a match.
    std::string listing = Convert("ab" + c.bytes + "zz");
    EXPECT_EQ(Dir_Numbers(listing), c.dirs) << c.name;
  }
}

TEST_F(IndexReaderTest, RecordsStraddlingReadBlocksAreMatched) {
  // Reads come in 128 KiB blocks: the matcher must carry across them, with
  // the folder byte in the next block, or the signature itself cut.
  std::string in(300000, 'x');
  // 30 bytes of the head fall into the first block and 27 into the second, so the folder byte is
  // at index 26 of the second.
  Put(&in, 131072 - 30, Url_Head(2, 5));
  // The second block ends after "UR" and the third starts with "L ".
  Put(&in, 262144 - 2, Url_Head(2, 6));
  std::string listing = Convert(in);
  EXPECT_EQ(Dir_Numbers(listing), (std::vector<int>{5, 6}));
  // Per record, three zero count bytes grow by one byte each, and the folder byte becomes 14 bytes
  // in place of 1. That is 3 + 13 = 16, so two records take 300000 bytes to 300032.
  EXPECT_EQ(listing.size(), in.size() + 2 * (3 + std::string("\r\ndir# = 5\r\n\r\n").size() - 1));
}

// The listing as a byte at a time rendering gives it, for comparison with
// the converter's bulk paths.
std::string Reference_Listing(std::string_view in) {
  std::string out;
  // Uses the converter's state numbers, the count of record bytes matched so far, but steps
  // through 8 to 56 singly where the converter skips them in one run.
  int state = 0;
  for (unsigned char b : in) {
    switch (state) {
      case 0: state = b == 'U' ? 1 : 0; break;
      case 1: state = b == 'R' ? 2 : 0; break;
      case 2: state = b == 'L' ? 3 : 0; break;
      case 3: state = b == ' ' ? 4 : 0; break;
      case 4: state = 5; break;
      case 5: case 6: case 7: state = b == 0 ? state + 1 : 0; break;
      default:
        // Reaching 57 means b is the byte at offset 56.
        if (++state == 57) {
          out += "\r\ndir# = " + std::to_string(b) + "\r\n";
          // The number must be written before b is cleared; the zero then makes the common tail
          // below add the line end that stands for the folder byte.
          b = 0;
          state = 0;
        }
    }
    if (b == 0) out += "\r\n";
    else out += (b < 32 || b >= 128) ? ' ' : static_cast<char>(b);
  }
  return out;
}

TEST_F(IndexReaderTest, ListingEqualsAByteWiseRenderingOfMixedBytes) {
  // Runs of every kind the bulk paths tell apart (NULs, plain text, other
  // bytes, mixtures of them, every byte value), records whole and cut
  // short at every step of the signature, over several read blocks.
  std::string all;
  // Gives each byte value once, in order. "U" is followed by "V" here, so no record starts in it.
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  // A fixed seed repeats the same input from run to run, so a failure can be reproduced.
  srand(11);
  std::string in = all;
  // 600000 bytes take five reads of 131072, the last one partial.
  while (in.size() < 600000) {
    size_t len = 1 + rand() % 40;
    switch (rand() % 7) {
      case 0: in.append(len, '\0'); break;
      case 1: for (size_t k = 0; k < len; ++k) in.push_back(static_cast<char>(32 + rand() % 96)); break;
      case 2: for (size_t k = 0; k < len; ++k) in.push_back(static_cast<char>(128 + rand() % 128)); break;
      // About a quarter of these bytes are NUL, so many groups of eight mix NULs with other bytes
      // and take the byte by byte path.
      case 3: for (size_t k = 0; k < len; ++k) in.push_back(static_cast<char>(rand() % 4 ? rand() : 0)); break;
      case 4: in += Url_Head(1 + rand() % 255, static_cast<unsigned char>(rand()), static_cast<char>(rand())); break;
      // Cut to at most 56 bytes, the record lacks its folder byte. Once the 8 bytes of signature
      // and count are in, whatever is appended next supplies it.
      case 5: in += Url_Head(2, 7).substr(0, 1 + rand() % 56); break;
      default: in += all.substr(rand() % 256, len); break;
    }
  }
  // The read blocks end inside a record and inside a signature.
  Put(&in, 131072 - 20, Url_Head(3, 200, '\0'));
  // The block ends after the signature and the low count byte, so the three zero bytes are checked
  // in the next block. The filler of "U" would start false matches if the record's inside were
  // examined.
  Put(&in, 262144 - 5, Url_Head(3, 99, 'U'));
  std::string listing = Convert(in);
  // Comparing sizes first, and the texts through EXPECT_TRUE, keeps a failure from printing two
  // listings of over half a megabyte.
  ASSERT_EQ(listing.size(), Reference_Listing(in).size());
  EXPECT_TRUE(listing == Reference_Listing(in));
}

TEST_F(IndexReaderTest, ConvertToAppendsToAnOpenTextFile) {
  Write_File(root + "/index.dat", Url_Head(2, 1) + "x");
  Fs_File* out = Fs_Open(root + "\\out.txt", "wt");
  ASSERT_NE(out, nullptr);
  // This text goes through the text mode translation and its LF becomes CR LF. The converter
  // writes its own CR LF pairs raw, so they are not widened a second time.
  Fs_Puts(out, "head\n");
  EXPECT_EQ(Index_Convert_To(index_path, out, &raw), 1);
  // A missing index adds nothing to out, which stays open for the caller to close, but it does
  // empty raw: the bytes kept by the call before are gone.
  EXPECT_EQ(Index_Convert_To(root + "\\none.dat", out, &raw), 0);
  Fs_Close(out);
  EXPECT_EQ(Read_File(root + "/out.txt"),
            "head\r\nURL  \r\n\r\n\r\n" + std::string(48, '.') + "\r\ndir# = 1\r\n\r\nx");
  EXPECT_EQ(Log_Lines(), std::vector<std::string>{"... Error index.dat not found !!"});
  EXPECT_TRUE(raw.empty());
}

TEST_F(IndexReaderTest, MissingIndexOrUnwritableListingGiveTheirErrorLine) {
  Index_Convert(root + "\\none.dat", listing_path, &raw);
  EXPECT_FALSE(Exists(root + "/CVN_index.txt"));
  EXPECT_EQ(Log_Lines(), std::vector<std::string>{"... Error index.dat not found !!"});

  // Clears the first error, so that the comparison below sees the second alone.
  Log_Reset();
  Write_File(root + "/index.dat", "abc");
  // The index itself opens here; it is opened before the listing, so an index error would be the
  // one reported if both failed.
  Index_Convert(index_path, root + "\\no_such_folder\\CVN_index.txt", &raw);
  EXPECT_EQ(Log_Lines(), std::vector<std::string>{"... Error index.txt not open !!"});
}

// Inputs that never end or cannot be read: refused at once with their own
// line, and no listing is left, not even an earlier run's.
TEST_F(IndexReaderTest, OnlyAReadableRegularFileIsReadAsTheIndex) {
  Write_File(root + "/real.dat", Url_Head(2, 1) + "x");
  // Opening a FIFO for reading normally waits for a writer, and none comes here, so a plain
  // blocking open would hang the test.
  ASSERT_EQ(mkfifo((root + "/fifo").c_str(), 0600), 0);
  Make_Dirs(root + "/folder");
  struct Case {
    const char* what;
    std::string target;  // what index.dat is a link to; empty: the file itself
    int deny;            // the open is refused as a permission would refuse it
    const char* line;
  } cases[] = {
      {"fifo", root + "/fifo", 0, "... Error index.dat not a regular file !!"},
      {"endless device", "/dev/zero", 0, "... Error index.dat not a regular file !!"},
      {"folder", root + "/folder", 0, "... Error index.dat not a regular file !!"},
      {"dangling link", root + "/none", 0, "... Error index.dat not found !!"},
      {"unreadable", "", 1, "... Error index.dat not readable !!"},
      {"link to a file", root + "/real.dat", 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Log_Reset();
    // symlink fails when the name exists, so the previous case's entry has to go first. Removing a
    // link leaves its target alone.
    std::remove((root + "/index.dat").c_str());
    if (c.target.empty()) Write_File(root + "/index.dat", "abc");
    else ASSERT_EQ(symlink(c.target.c_str(), (root + "/index.dat").c_str()), 0);
    // An earlier listing has to be gone after a refusal too, and replaced after a success.
    Write_File(root + "/CVN_index.txt", "stale listing");
    std::optional<Scoped_Fault> deny;
    if (c.deny) deny.emplace("open", "index.dat");
    int r = Index_Convert(index_path, listing_path, &raw);
    // Ends the fault before the checks below, so that it covers the conversion alone.
    deny.reset();
    if (!c.line) {
      EXPECT_EQ(r, 1);
      EXPECT_TRUE(Log_Lines().empty());
      EXPECT_EQ(Dir_Numbers(Read_File(root + "/CVN_index.txt")), std::vector<int>{1});
      continue;
    }
    EXPECT_EQ(r, 0);
    EXPECT_EQ(Log_Lines(), std::vector<std::string>{c.line});
    EXPECT_FALSE(Exists(root + "/CVN_index.txt"));
    EXPECT_TRUE(raw.empty());
  }
}

// A full temp folder cuts the listing: that is reported, and no cut
// listing is left to pass for a smaller cache.
TEST_F(IndexReaderTest, AListingThatCannotBeWrittenWholeIsAFailure) {
  // Three full blocks and a short tail give four rounds of reading and rendering, so there is
  // output left to fail after the first write.
  std::string big(3 * 131072, 'x');
  Write_File(root + "/index.dat", big + Url_Head(2, 1) + "x");
  // Static, so that the lambda can use it without a capture. It is zeroed separately because a
  // static's initializer would not run again if the test were repeated in one process.
  static int writes;
  writes = 0;
  int r;
  {
    Scoped_Fault fault([](const char* op, std::string_view path) {
      // The counter moves just for writes to the listing, as the tests before it short-circuit:
      // the first passes and the later ones fail.
      return std::string_view(op) == "write" && path.ends_with("CVN_index.txt") && ++writes > 1 ? 1 : 0;
    });
    r = Index_Convert(index_path, listing_path, &raw);
  }
  // The error surfaces when Index_Convert closes the listing: a failing Fs_Close turns the result
  // into 0, deletes the file and releases the raw bytes.
  EXPECT_EQ(r, 0);
  EXPECT_EQ(Log_Lines(), std::vector<std::string>{"... Error index.txt not written !!"});
  EXPECT_FALSE(Exists(root + "/CVN_index.txt"));
  EXPECT_TRUE(raw.empty());
}

TEST_F(IndexReaderTest, EmptyIndexGivesEmptyListingAndTables) {
  // With a size of 0 the read loop is not entered, yet the conversion counts as a success and logs
  // nothing.
  EXPECT_EQ(Convert(""), "");
  EXPECT_TRUE(raw.empty());
  EXPECT_EQ(g_log.write_pos, 0);
  // The leftover name shows that the table is cleared even when the index is too short to hold a
  // count.
  std::vector<std::string> folders{"stale"};
  EXPECT_EQ(Folder_Table_Read(raw, &folders), 0);
  EXPECT_TRUE(folders.empty());
  Redirect_Scan(raw);
  EXPECT_TRUE(g_run.redirects.empty());
}

// The tail of a large index: a URL record whose rendering ends the listing.
std::string Big_Index(size_t size, std::string* want) {
  // The record is 57 + 13 = 70 bytes, so size must be at least that. Standing at the very end, it
  // shows that the matcher still works on the last bytes of the file.
  std::string rec = Url_Head(2, 9, 'A') + "http://t/last";
  std::string in(size - rec.size(), 'x');
  in += rec;
  *want = std::string(size - rec.size(), 'x') + "URL  \r\n\r\n\r\n" + std::string(48, 'A') +
          "\r\ndir# = 9\r\n\r\nhttp://t/last";
  return in;
}

TEST_F(IndexReaderTest, IndexOfExactly16MiBRaisesNoSizeMessage) {
  std::string want;
  std::string in = Big_Index(kRawIndexMax, &want);
  // Has to come before the conversion, whose message pumps are counted.
  Count_Pumps();
  EXPECT_TRUE(Convert(in) == want);
  EXPECT_EQ(g_log.write_pos, 0);
  // The warning needs a total above the limit, and a total equal to it is still accepted.
  EXPECT_EQ(g_run.size_limit_warned, 0);
  EXPECT_EQ(raw.size(), kRawIndexMax);
  EXPECT_EQ(g_run.raw_count, static_cast<int64_t>(kRawIndexMax));
  // 16777216 / 131072 gives 128 pumps.
  EXPECT_EQ(pumps, static_cast<int>(kRawIndexMax / 131072));  // once per 128 KiB kept
}

TEST_F(IndexReaderTest, LargerIndexWarnsOnceKeeps16MiBAndListsEverything) {
  std::string want;
  // The excess of 300000 bytes spans three reads, each with the total above the limit, so this
  // also checks that the two lines are logged once per conversion.
  std::string in = Big_Index(kRawIndexMax + 300000, &want);
  EXPECT_TRUE(Convert(in) == want);
  EXPECT_EQ(Log_Lines(), (std::vector<std::string>{
                             "... Error index.dat size limit !!",
                             "--> Please, reduce \"internet temporary file\" size !!"}));
  EXPECT_EQ(g_run.size_limit_warned, 1);
  ASSERT_EQ(raw.size(), kRawIndexMax);
  EXPECT_EQ(g_run.raw_count, static_cast<int64_t>(kRawIndexMax));
  EXPECT_TRUE(std::equal(raw.begin(), raw.end(), in.begin()));

  Log_Reset();
  in.pop_back();
  // One byte over the limit is the smallest size that warns; that byte is listed but not kept.
  in.resize(kRawIndexMax + 1, 'x');
  Convert(in);
  EXPECT_EQ(g_log.write_pos, 2);
  EXPECT_EQ(raw.size(), kRawIndexMax);
}

// ---- folder table -------------------------------------------------------------

TEST_F(IndexReaderTest, FolderTableNamesAndCountLimit) {
  std::string img = Make_Image();
  std::vector<std::string> folders;
  EXPECT_EQ(Folder_Table_Read(To_Bytes(img), &folders), 4);
  EXPECT_EQ(folders, (std::vector<std::string>{"AAAA0001", "BBBB0002", "CCCC0003", "DDDD0004"}));

  // 0x5C is the second name (0x50 + 12), and its fourth character becomes the NUL, which leaves
  // "BBB" of "BBBB0002".
  img[0x5C + 3] = '\0';  // a name ends at its first NUL
  Folder_Table_Read(To_Bytes(img), &folders);
  EXPECT_EQ(folders[1], "BBB");

  // The 28 added entries lie in the zero bytes before the URL record, the last at 0x1C4. They come
  // out as empty names and are still pushed, so a name's position remains its folder number.
  img[0x48] = 32;
  EXPECT_EQ(Folder_Table_Read(To_Bytes(img), &folders), 32);
  EXPECT_EQ(folders.size(), 32u);
  img[0x48] = 33;
  EXPECT_EQ(Folder_Table_Read(To_Bytes(img), &folders), -1);
  // The byte is read as unsigned, so 255 is a count above 32 and not a negative one.
  img[0x48] = static_cast<char>(255);
  EXPECT_EQ(Folder_Table_Read(To_Bytes(img), &folders), -1);
  img[0x48] = 0;
  EXPECT_EQ(Folder_Table_Read(To_Bytes(img), &folders), 0);
  EXPECT_TRUE(folders.empty());
}

TEST(CacheNameSafe, RefusesNamesThatCouldLeaveOrMisnameTheFolder) {
  const std::string so = Sjis("ソ");  // 0x83 0x5C: a trail byte that looks like a backslash
  struct Case {
    std::string name;
    bool safe;
  } cases[] = {
      {"ENG3X4ZR", true},     {"page[1].htm", true},   {"...", true},
      {"a.b", true},          {so + "1[1].htm", true}, {"x" + so, true},
      {"", false},            {".", false},            {"..", false},
      {"a/b", false},         {"a\\b", false},         {"\\", false},
      {"/etc", false},        {"ab\x01", false},       {std::string("ab\0c", 4), false},
      {"a\tb", false},        {"ab\x1f", false},       {"ab\x83", false},  // lead byte last
      {"\x83/", false},
  };
  // A lead byte and its trail are judged as one character: 0x83 0x5C passes although 0x5C alone is
  // refused, while 0x83 followed by "/" or by the end of the name fails. "..." passes because just
  // the exact names "." and ".." are special.
  for (const Case& c : cases) EXPECT_EQ(Cache_Name_Safe(c.name), c.safe) << c.name;
}

// ---- redirects ------------------------------------------------------------------

TEST_F(IndexReaderTest, RedirectScanReadsRecordsAtMultiplesOf128) {
  std::string img = Make_Image();
  Redirect_Scan(To_Bytes(img));
  ASSERT_EQ(g_run.redirects.size(), 1u);
  EXPECT_EQ(g_run.redirects[0].source, kRedirectUrl);
  EXPECT_EQ(g_run.redirects[0].target, kPageUrl);

  struct Case {
    const char* name;
    size_t at;
    uint32_t value;
    size_t count;
  } cases[] = {
      {"key K + 2 accepted", kHashAt, kKey + 2, 1},
      {"key K + 1 refused", kHashAt, kKey + 1, 0},
      {"key K - 2 refused", kHashAt, kKey - 2, 0},
      {"byte at +5 not 0", kRedrAt + 4, 0x0101, 0},
  };
  for (const Case& c : cases) {
    // A fresh copy per case, so that one patch does not carry over into the next. The value 0x0101
    // at +4 sets the byte at +5 to 1.
    std::string d = img;
    Put_U32(&d, c.at, c.value);
    Redirect_Scan(To_Bytes(d));
    EXPECT_EQ(g_run.redirects.size(), c.count) << c.name;
  }

  // Moved off the 128-byte grid: never seen.
  std::string off_grid = img;
  // Wipes the signature at the old place, so that the moved record is the sole candidate.
  Put(&off_grid, kRedrAt, std::string(16, '\0'));
  // 0x440 lies halfway between two steps of the scan. 64 bytes hold the whole record: 16 fixed
  // bytes and an address of 28.
  Put(&off_grid, kRedrAt + 0x40, img.substr(kRedrAt, 64));
  Redirect_Scan(To_Bytes(off_grid));
  EXPECT_TRUE(g_run.redirects.empty());
}

TEST_F(IndexReaderTest, RedirectTargetIsTheFirstHttpWithin256BytesOfItsRecord) {
  struct Case {
    const char* name;
    size_t http_at;     // offset of the address inside the target record
    std::string text;
    std::string target;
  } cases[] = {
      {"none", 0, "ftp://x/", ""},
      {"any letter case", 20, "HTTP://Up.example/", "HTTP://Up.example/"},
      {"match ends at byte 255", 249, "http://", "http://"},
      {"match crosses byte 255", 250, "http://", ""},
      {"longer than 255 characters", 0, "http://" + std::string(300, 'a'),
       "http://" + std::string(248, 'a')},
  };
  for (const Case& c : cases) {
    std::string img = Make_Image();
    img.resize(0x1000, '\0');
    // Leads the redirect into the zeroed area at 0x800, away from the page address of the base
    // image.
    Put_U32(&img, kHashAt + 4, 0x800);
    Put(&img, 0x800 + c.http_at, c.text);
    Redirect_Scan(To_Bytes(img));
    // The entry is kept when no address is found; its target is then just empty.
    ASSERT_EQ(g_run.redirects.size(), 1u) << c.name;
    EXPECT_EQ(g_run.redirects[0].target, c.target) << c.name;
  }

  std::string img = Make_Image();
  // The text also covers the scan positions 0x480 and 0x500, which are passed over for want of a
  // signature.
  Put(&img, kRedrAt + 16, std::string(300, 's'));
  Redirect_Scan(To_Bytes(img));
  ASSERT_EQ(g_run.redirects.size(), 1u);
  EXPECT_EQ(g_run.redirects[0].source, std::string(255, 's'));
}

TEST_F(IndexReaderTest, RedirectOffsetsOutsideTheIndexAreSafe) {
  const uint32_t size = kImageSize;
  struct Case {
    const char* name;
    uint32_t a;       // hash entry offset in the REDR record
    uint32_t t;       // target record offset in the hash entry
    size_t count;
    std::string target;
  } cases[] = {
      {"entry in the last 8 bytes", size - 8, kUrlAt, 1, kPageUrl},
      {"entry cut by the end", size - 7, kUrlAt, 0, ""},
      {"entry at the end", size, kUrlAt, 0, ""},
      {"entry far away", 0xFFFFFFFF, kUrlAt, 0, ""},
      {"entry offset + 4 wraps to 0", 0xFFFFFFFC, kUrlAt, 0, ""},
      {"target at the end", size - 8, size, 1, ""},
      {"target far away", size - 8, 0xFFFFFFFF, 1, ""},
      {"target in the last bytes", size - 8, size - 12, 1, ""},
  };
  for (const Case& c : cases) {
    std::string img = Make_Image();
    Put_U32(&img, kRedrAt + 8, c.a);
    // Offsets that leave no room for the 8-byte entry are not written to, since the write would
    // lengthen the image and the offset would no longer lie outside it.
    if (c.a <= size - 8) {
      Put_U32(&img, c.a, kKey);
      Put_U32(&img, c.a + 4, c.t);
    }
    Bytes exact = To_Bytes(img);  // capacity == size: ASan sees any read past the end
    Redirect_Scan(exact);
    // A bad entry offset drops the redirect, whereas a bad target offset keeps it with an empty
    // target.
    ASSERT_EQ(g_run.redirects.size(), c.count) << c.name;
    if (c.count) {
      EXPECT_EQ(g_run.redirects[0].target, c.target) << c.name;
    }
  }

  // An address that runs into the end of the index without a terminator.
  std::string img = Make_Image();
  Put_U32(&img, kHashAt + 4, size - 10);
  Put(&img, size - 10, "http://end");
  Redirect_Scan(To_Bytes(img));
  ASSERT_EQ(g_run.redirects.size(), 1u);
  EXPECT_EQ(g_run.redirects[0].target, "http://end");
}

TEST_F(IndexReaderTest, RedirectTableHoldsAtMost5000Entries) {
  const size_t n = 5001;
  // All records share one hash entry in the 8 bytes after them. The scan's last position falls on
  // that entry and ends there, as fewer than 16 bytes are left.
  std::string img(n * 128 + 8, '\0');
  Put_U32(&img, n * 128, kKey);
  // Target offset 0 is valid and means the first record, whose own source is the first address
  // found there.
  Put_U32(&img, n * 128 + 4, 0);
  for (size_t i = 0; i < n; ++i) {
    std::string redr = "REDR";
    Put_U32(&redr, 4, 1);
    Put_U32(&redr, 8, static_cast<uint32_t>(n * 128));
    Put_U32(&redr, 12, kKey);
    Put(&redr, 16, "http://r/" + std::to_string(i));
    Put(&img, i * 128, redr);
  }
  Redirect_Scan(To_Bytes(img));
  ASSERT_EQ(g_run.redirects.size(), 5000u);
  EXPECT_EQ(g_run.redirects.front().source, "http://r/0");
  // Entries past the limit are skipped, not rotated in: number 5000, the last record, is the
  // missing one.
  EXPECT_EQ(g_run.redirects.back().source, "http://r/4999");
  EXPECT_EQ(g_run.redirects.front().target, "http://r/0");  // record 0 is the target
}

// ---- damage -------------------------------------------------------------------

TEST_F(IndexReaderTest, IndexTruncatedAtEveryOffsetIsReadSafely) {
  const std::string img = Make_Image();
  // The upper bound is included, so the uncut image is covered too.
  for (size_t len = 0; len <= img.size(); ++len) {
    SCOPED_TRACE(len);
    std::string cut = img.substr(0, len);
    // Fresh names each time: rewriting a truncated file makes ext4 flush it.
    std::string n = std::to_string(len);
    Write_File(root + "/i" + n + ".dat", cut);
    Index_Convert(root + "\\i" + n + ".dat", root + "\\l" + n + ".txt", &raw);
    std::string listing = Read_File(root + "/l" + n + ".txt");
    std::remove((root + "/i" + n + ".dat").c_str());
    std::remove((root + "/l" + n + ".txt").c_str());
    ASSERT_EQ(raw, To_Bytes(cut));
    // The dir# line depends on the byte at 0x238, so the image must be at least 569 bytes long.
    EXPECT_EQ(Dir_Numbers(listing).size(), len > kUrlAt + 56 ? 1u : 0u);

    Bytes exact = To_Bytes(cut);
    std::vector<std::string> folders;
    // The count comes back as 4 as soon as its byte is present. Names cut off by the end are then
    // short or empty, but not left out.
    EXPECT_EQ(Folder_Table_Read(exact, &folders), len > 0x48 ? 4 : 0);
    Redirect_Scan(exact);
    // The 16 fixed bytes suffice, since the hash entry lies before the record; at exactly that
    // length the source is empty.
    EXPECT_EQ(g_run.redirects.size(), len >= kRedrAt + 16 ? 1u : 0u);
  }
  EXPECT_EQ(g_log.write_pos, 0);
}

TEST_F(IndexReaderTest, RandomlyDamagedIndexIsReadSafely) {
  // Damage the fields that are followed: counts, offsets and signatures,
  // with values near the end of the file and far beyond it.
  const std::string img = Make_Image();
  const uint32_t values[] = {0, 4, 0x47, 0x48, kImageSize - 1, kImageSize, 0x7FFFFFFF, 0xFFFFFFFF};
  const size_t fields[] = {0x48, kRedrAt + 8, kRedrAt + 12, kHashAt, kHashAt + 4, kUrlAt + 4};
  srand(7);
  for (int round = 0; round < 400; ++round) {
    std::string d = img;
    for (int k = 0; k < 3; ++k) {
      Put_U32(&d, fields[rand() % 6], values[rand() % 8]);
      // Adds a stray byte anywhere, so signatures, names and addresses get damaged as well.
      d[rand() % d.size()] = static_cast<char>(rand());
    }
    // Any length from 0 to the full size. With this much chance no exact result can be stated, so
    // the checks below test limits alone.
    d.resize(rand() % (d.size() + 1));
    Bytes exact = To_Bytes(d);
    std::vector<std::string> folders;
    int count = Folder_Table_Read(exact, &folders);
    // The refusal value -1 passes as well.
    EXPECT_LE(count, kCacheFolderMax);
    Redirect_Scan(exact);
    for (const auto& r : g_run.redirects) {
      EXPECT_LE(r.source.size(), 255u);
      EXPECT_LE(r.target.size(), 255u);
    }
  }
}

// ---- real indexes written by the browser --------------------------------------

std::string Fixture(const char* name) {
  return Read_File(std::string(CVN_SOURCE_DIR) + "/tests/fixtures/" + name);
}

TEST_F(IndexReaderTest, ContentFixtureFoldersRecordsAndRedirects) {
  std::string listing = Convert(Fixture("content-ie5-index.dat"));
  // Well under the 16 MiB limit, so raw holds the complete file.
  ASSERT_EQ(raw.size(), 49152u);
  std::vector<std::string> folders;
  ASSERT_EQ(Folder_Table_Read(raw, &folders), 4);
  EXPECT_EQ(folders, (std::vector<std::string>{"ENG3X4ZR", "5ZBG4UOD", "5F9C7HL9", "F4MAMNDH"}));
  EXPECT_EQ(Dir_Numbers(listing).size(), 21u);
  // Folder numbers index the table of four names, so 0 to 3 are the usable ones.
  for (int n : Dir_Numbers(listing)) EXPECT_LT(n, 4);

  Redirect_Scan(raw);
  ASSERT_EQ(g_run.redirects.size(), 14u);
  std::set<std::string> sources;
  for (const auto& r : g_run.redirects) {
    sources.insert(r.source);
    EXPECT_EQ(r.source.rfind("http://go.microsoft.com/fwlink/?", 0), 0u) << r.source;
    // Every redirect of this cache leads to a URL record of it.
    EXPECT_EQ(r.target.rfind("http://", 0), 0u) << r.source;
    // The target has to stand at the end of a listing line, after at least four blanks rendered
    // from the bytes ahead of it.
    EXPECT_NE(listing.find("    " + r.target + "\r\n"), std::string::npos) << r.target;
  }
  // A set drops duplicates, so 14 here means that no source occurs twice.
  EXPECT_EQ(sources.size(), 14u);
  EXPECT_EQ(g_run.redirects[0].source, "http://go.microsoft.com/fwlink/?LinkId=299196");
  EXPECT_EQ(g_run.redirects[0].target,
            "http://download.microsoft.com/download/C/0/1/"
            "C0186BE0-0ADB-4AF3-B97D-11FCEBE6BD68/SetupPolicy.cab");
}

TEST_F(IndexReaderTest, HistoryFixtureRecordsHaveNoCacheFolder) {
  std::string listing = Convert(Fixture("history-daily-index.dat"));
  std::vector<int> dirs = Dir_Numbers(listing);
  ASSERT_FALSE(dirs.empty());
  EXPECT_EQ(dirs.size(), 23u);
  // 254 is far above the 32 folders a table can name, and this index's table is empty.
  for (int n : dirs) EXPECT_EQ(n, 0xFE);
  std::vector<std::string> folders;
  EXPECT_EQ(Folder_Table_Read(raw, &folders), 0);
}

std::string Find_On_Path(const char* tool) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  size_t start = 0;
  // The "<=" lets the last component through, which ends at the string's end and not at a colon.
  // Empty components are skipped, so an unset PATH gives an empty result.
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string cand = dirs.substr(start, end - start) + "/" + tool;
    if (end > start && access(cand.c_str(), X_OK) == 0) return cand;
    start = end + 1;
  }
  return "";
}

struct Msie_Url {
  std::string location, filename;
  // Stays -1 when the tool reports no directory index for the record.
  int folder = -1;
  std::string folder_name;
};

// The URL records as msiecfexport reports them.
std::vector<Msie_Url> Msie_Urls(const std::string& tool, const std::string& index) {
  std::vector<Msie_Url> out;
  // The quotes keep a path with blanks in one argument. If the tool cannot be run the list stays
  // empty, which the caller's assertion catches.
  std::string cmd = tool + " '" + index + "' 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  std::string text;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) text.append(buf, n);
  pclose(p);
  // Fields are taken just while the current record is a URL one; each "Record type" line decides
  // anew, so fields of other records are passed over.
  bool in_url = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    size_t colon = line.find(": ");
    if (colon == std::string::npos) continue;
    // The key ends at the first tab or colon, whichever comes first, so tabs used as padding
    // before the colon do not become part of it.
    std::string key = line.substr(0, line.find_first_of("\t:"));
    std::string value = line.substr(colon + 2);
    if (key == "Record type") {
      in_url = value == "URL";
      // The new element must exist before the field lines that follow, which write to out.back().
      if (in_url) out.emplace_back();
    } else if (in_url && key == "Location") {
      out.back().location = value;
    } else if (in_url && key == "Filename") {
      out.back().filename = value;
    } else if (in_url && key == "Cache directory index") {
      out.back().folder = std::atoi(value.c_str());
      // The folder name is taken from the last pair of parentheses, and the number before it by
      // atoi.
      size_t open = value.rfind('('), close = value.rfind(')');
      if (open != std::string::npos && close > open)
        out.back().folder_name = value.substr(open + 1, close - open - 1);
    }
  }
  return out;
}

TEST_F(IndexReaderTest, AgreesWithMsiecfexportOnTheContentFixture) {
  std::string tool = Find_On_Path("msiecfexport");
  if (tool.empty()) GTEST_SKIP() << "msiecfexport not installed (libmsiecf-utils)";
  std::string fixture = std::string(CVN_SOURCE_DIR) + "/tests/fixtures/content-ie5-index.dat";
  std::vector<Msie_Url> theirs = Msie_Urls(tool, fixture);
  ASSERT_FALSE(theirs.empty());

  std::string listing = Convert(Fixture("content-ie5-index.dat"));
  std::vector<std::string> folders;
  ASSERT_GT(Folder_Table_Read(raw, &folders), 0);
  std::vector<std::string> lines = Split_Lines(listing);
  // Our records: folder number, address line and the cache file name as the
  // copy loop takes it from the next line (leading blanks skipped, cut at a blank).
  struct Ours {
    int folder;
    std::string address, name;
  };
  std::vector<Ours> ours;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("dir# = ", 0) != 0) continue;
    Ours o{std::atoi(lines[i].c_str() + 7), "", ""};
    // Stops at the next dir# line, so that a record without an address does not take its
    // neighbour's. The bound j + 1 leaves room to read the line after the address.
    for (size_t j = i + 1; j + 1 < lines.size() && lines[j].rfind("dir# = ", 0) != 0; ++j) {
      if (lines[j].find("://") != std::string::npos) {
        o.address = lines[j];
        std::string name = lines[j + 1];
        // For a line of nothing but blanks the search gives npos, and the erase then empties the
        // name.
        name.erase(0, name.find_first_not_of(' '));
        o.name = name.substr(0, name.find(' '));
        break;
      }
    }
    // Pushed even when no address was found, so that the record counts stay comparable.
    ours.push_back(o);
  }
  EXPECT_EQ(ours.size(), theirs.size());

  std::map<int, std::string> their_folders;
  for (const Msie_Url& u : theirs) {
    SCOPED_TRACE(u.location);
    bool found = false;
    for (const Ours& o : ours) {
      // The address line may begin with blanks rendered from the bytes ahead of it, so the address
      // is compared with the line's end. The size test comes first because the subtraction would
      // wrap for a shorter line.
      bool ends = o.address.size() >= u.location.size() &&
                  o.address.compare(o.address.size() - u.location.size(), std::string::npos,
                                    u.location) == 0;
      if (o.folder == u.folder && ends && o.name == u.filename) found = true;
    }
    EXPECT_TRUE(found);
    // Many records name the same folder; the map keeps one name per number, to be set against our
    // table.
    if (u.folder >= 0 && !u.folder_name.empty()) their_folders[u.folder] = u.folder_name;
  }
  ASSERT_EQ(their_folders.size(), folders.size());
  EXPECT_EQ(folders.size(), 4u);
  for (const auto& [n, name] : their_folders) {
    // The number is checked against the table size before it is used as an index.
    ASSERT_LT(static_cast<size_t>(n), folders.size());
    EXPECT_EQ(folders[n], name);
  }

  // The history index: as many URL records (theirs) as dir# lines (ours).
  std::string history = std::string(CVN_SOURCE_DIR) + "/tests/fixtures/history-daily-index.dat";
  // This conversion replaces index.dat and raw, so it has to come after the checks on the content
  // index.
  EXPECT_EQ(Dir_Numbers(Convert(Fixture("history-daily-index.dat"))).size(),
            Msie_Urls(tool, history).size());
}

}  // namespace

// The navaid reader: each row type, damaged rows, gzip and plain, and the names
// pilots give (ident, airport and runway, frequency near a position), ambiguous
// and unknown ones included.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "gzip_file.h"
#include "model.h"
#include "navaid_database.h"

namespace {

// Tests refer to the rows of this file by line number, through row() and the `line` of a resolved
// station. A line added to or taken from nav.dat above a row shifts every number after it, so new
// rows belong at the end.
const std::string Fixture = std::string(NAV_FIXTURES) + "/Navaids/nav.dat";

// Binary mode hands the bytes over unchanged, so what gzwrite packs is exactly what the plain load
// reads. A file that cannot be opened gives an empty string, not an error.
std::string readText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Finds a row by its source line, since idents such as DUP occur twice. The reference is to an
// element of the database, so the database has to outlive it; the tests keep it in a local
// variable for that reason.
const nav::Navaid& row(const nav::NavaidDatabase& database, int line)
{
    for (const nav::Navaid& navaid : database.navaids())
        if (navaid.line == line)
            return navaid;
    // Throwing makes a missing row fail the test with its line number, where a default row would
    // only produce puzzling mismatches.
    throw std::runtime_error("no row from line " + std::to_string(line));
}

// A file of this process's own in the temporary folder: suites of several trees may run at once.
std::string scratchFile(const std::string& name)
{
    // The process id separates processes, not calls: the same name twice in one process gives the
    // same path, so each test passes a name of its own. Nothing is created here; the caller writes
    // the file and removes it.
    return (std::filesystem::temp_directory_path() / ("nav_test-" + std::to_string(getpid()) + "-" + name)).string();
}

// Turns the exception into a string, so that a whole message can be compared with EXPECT_EQ. A
// call that does not throw gives "(no error)", which matches no expected message. Exceptions that
// are not a std::runtime_error pass through and fail the test by themselves.
std::string errorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "(no error)";
}

TEST(NavaidReader, ReadsEachRowType)
{
    const nav::NavaidDatabase database = nav::NavaidDatabase::load(Fixture);
    EXPECT_TRUE(database.skipped().empty());
    EXPECT_EQ(database.navaids().size(), 12u);

    const nav::Navaid& ndb = row(database, 4);
    EXPECT_EQ(ndb.type, nav::NavaidType::Ndb);
    EXPECT_EQ(ndb.frequency, 350);
    EXPECT_EQ(ndb.name, "NULL ISLAND NDB");

    const nav::Navaid& vor = row(database, 5);
    EXPECT_EQ(vor.type, nav::NavaidType::Vor);
    // Frequencies stay the integers of the file: 115.80 MHz is 11580 here, in hundredths, while
    // the NDB's 350 above is in whole kHz.
    EXPECT_EQ(vor.frequency, 11580);
    EXPECT_DOUBLE_EQ(vor.rangeNm, 40);
    EXPECT_DOUBLE_EQ(vor.variation, 10);
    EXPECT_EQ(vor.ident, "NUL");
    // A VOR belongs to no runway, so the field stays empty and must not pick up the first word of
    // the name.
    EXPECT_EQ(vor.airport, "");

    const nav::Navaid& localizer = row(database, 9);
    EXPECT_EQ(localizer.type, nav::NavaidType::Localizer);
    EXPECT_DOUBLE_EQ(localizer.position.longitude, 0.05);
    EXPECT_DOUBLE_EQ(localizer.position.altitudeFt, 10);
    EXPECT_DOUBLE_EQ(localizer.courseTrue, 90);
    EXPECT_EQ(localizer.airport, "XTST");
    EXPECT_EQ(localizer.runway, "09");
    EXPECT_EQ(localizer.name, "ILS-cat-I");

    const nav::Navaid& glideslope = row(database, 10);
    EXPECT_EQ(glideslope.type, nav::NavaidType::Glideslope);
    EXPECT_DOUBLE_EQ(glideslope.glideslopeAngle, 3.0);
    // Angle and course share one field of the row: 300321.163, as in the damaged row further down,
    // means 3.00 degrees and course 321.163. Splitting them can leave a rounding error, hence the
    // tolerance.
    EXPECT_NEAR(glideslope.courseTrue, 90, 1e-9);

    const nav::Navaid& ilsDme = row(database, 11);
    EXPECT_EQ(ilsDme.type, nav::NavaidType::Dme);
    EXPECT_DOUBLE_EQ(ilsDme.dmeBiasNm, 0.5);
    EXPECT_EQ(ilsDme.runway, "09");

    EXPECT_EQ(row(database, 12).type, nav::NavaidType::Marker);
    // In nav.dat both 4 and 5 are localiser rows; the raw code is what tells a localiser on its
    // own from one that is part of an ILS.
    EXPECT_EQ(row(database, 13).rowCode, 5);
    EXPECT_EQ(row(database, 15).type, nav::NavaidType::Dme);
    EXPECT_EQ(row(database, 15).name, "LONE DME");
}

TEST(NavaidReader, GzipAndPlainReadAlike)
{
    const std::string text = readText(Fixture);
    const std::string packed = scratchFile("nav.dat.gz");
    gzFile file = gzopen(packed.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    // gzwrite returns the number of uncompressed bytes it took, and 0 on an error, so the
    // comparison is with the size of the text and not of the packed file.
    ASSERT_EQ(gzwrite(file, text.data(), static_cast<unsigned>(text.size())), static_cast<int>(text.size()));
    // Closing writes out what zlib still buffers and the gzip trailer. Loading before this would
    // meet a truncated file.
    gzclose(file);
    const nav::NavaidDatabase plain = nav::NavaidDatabase::load(Fixture);
    const nav::NavaidDatabase gzipped = nav::NavaidDatabase::load(packed);
    // Both databases are in memory by now. Removing the file ahead of the assertions keeps a size
    // mismatch, which leaves the test at once, from leaving it behind.
    std::filesystem::remove(packed);
    ASSERT_EQ(gzipped.navaids().size(), plain.navaids().size());
    for (std::size_t i = 0; i < plain.navaids().size(); ++i) {
        EXPECT_EQ(gzipped.navaids()[i].ident, plain.navaids()[i].ident);
        // Exact equality is right even for a double: the same digits parsed by the same code give
        // the same value.
        EXPECT_EQ(gzipped.navaids()[i].position.latitude, plain.navaids()[i].position.latitude);
        EXPECT_EQ(gzipped.navaids()[i].name, plain.navaids()[i].name);
    }
}

TEST(NavaidReader, DamagedRowsAreLeftOutAndNamed)
{
    const std::string text =
        "I\n810 Version\n"
        "3   0.0 0.0 0 11580 40 10.0 NUL  NULL ISLAND VOR\n"
        "3   0.0 north 0 11580 40 10.0 BAD  BAD LONGITUDE\n"
        "6  40.75 16.94 1184        10  300321.163  LIBV 32L GS\n"
        "4   0.0 0.05 10 10950 18 90.0 ITST\n"
        "3  95.0 0.0 0 11580 40 10.0 FAR  OFF THE EARTH\n"
        "99\n";
    const nav::NavaidDatabase database = nav::NavaidDatabase::parse(text, "damaged.dat");
    EXPECT_EQ(database.navaids().size(), 1u);
    // An ASSERT, because the lines below index the four messages.
    ASSERT_EQ(database.skipped().size(), 4u);
    EXPECT_EQ(database.skipped()[0], "damaged.dat:4: bad longitude 'north'");
    EXPECT_EQ(database.skipped()[1], "damaged.dat:5: bad course, variation or bias 'LIBV'");
    EXPECT_EQ(database.skipped()[2], "damaged.dat:6: the row ends before its airport and runway");
    // 95.0 is a well-formed number, so this row fails on the range of a latitude and not on
    // parsing.
    EXPECT_EQ(database.skipped()[3], "damaged.dat:7: latitude or longitude out of range");
    // The first message stands in full and the others are only counted: 4 skipped less the 1 shown
    // is 3.
    EXPECT_EQ(database.skippedSummary(), "damaged.dat:4: bad longitude 'north' (left out, with 3 more damaged rows)");
    EXPECT_EQ(database.skippedSummary().find('\n'), std::string::npos);
}

TEST(NavaidReader, RefusesWhatIsNotANavaidFile)
{
    // Unlike a damaged row, which is collected in skipped(), a wrong header makes parse() throw
    // and yields no database. The message names a line only if there is one to blame: 1 for the
    // first line, 2 for the version, none when the version line is absent.
    EXPECT_EQ(errorOf([] { nav::NavaidDatabase::parse("<?xml version=\"1.0\"?>\n<gpx/>\n", "track.gpx"); }),
              "track.gpx:1: not a navaid file (its first line is not I, A or blank)");
    // The row below the version line is a good one of the 810 layout, so the refusal rests on the
    // version number alone.
    EXPECT_EQ(errorOf([] { nav::NavaidDatabase::parse("I\n1150 Version\n3 0 0 0 11580 40 10 NUL X\n", "new.dat"); }),
              "new.dat:2: not a navaid file of the 810 layout (its version line reads '1150')");
    EXPECT_EQ(errorOf([] { nav::NavaidDatabase::parse("I\n", "empty.dat"); }),
              "empty.dat: not a navaid file (it has no version line)");
    // Only the start of the message is looked for, which leaves open whatever reason follows
    // "cannot read".
    EXPECT_NE(errorOf([] { nav::NavaidDatabase::load("/nonexistent/nav.dat"); })
                  .find("/nonexistent/nav.dat: cannot read"),
              std::string::npos);
    // A device would never end, nor a FIFO begin; neither is read.
    EXPECT_EQ(errorOf([] { nav::NavaidDatabase::load("/dev/zero"); }), "/dev/zero: is not a regular file");
    EXPECT_EQ(errorOf([] { nav::NavaidDatabase::load(NAV_FIXTURES); }), std::string(NAV_FIXTURES) + ": is a folder");
}

TEST(NavaidReader, StopsReadingPastItsLimit)
{
    const std::string large = scratchFile("large.dat");
    // One byte more than 1 MiB, 1048577 in all. The stream is a temporary, destroyed at the end of
    // the statement, so the file is flushed and closed before it is read.
    std::ofstream(large, std::ios::binary) << std::string((1 << 20) + 1, ' ');
    EXPECT_EQ(errorOf([&] { nav::readMaybeGzip(large, 1 << 20); }), large + ": larger than 1 MiB uncompressed");
    // The limit is inclusive: a file of exactly the permitted size is read whole.
    EXPECT_EQ(nav::readMaybeGzip(large, (1 << 20) + 1).size(), (1u << 20) + 1);
    std::filesystem::remove(large);
}

TEST(NavaidNames, IdentRunwayAndFrequencyGiveTheirStation)
{
    const nav::NavaidDatabase database = nav::NavaidDatabase::load(Fixture);

    // Lower case on purpose: idents are matched without regard to case.
    const nav::Station vor = database.resolve("nul");
    EXPECT_EQ(vor.primary.type, nav::NavaidType::Vor);
    ASSERT_TRUE(vor.dme.has_value());
    EXPECT_EQ(vor.dme->line, 6);
    EXPECT_DOUBLE_EQ(vor.variation, 10);

    const nav::Station ils = database.resolve("ITST");
    EXPECT_EQ(ils.primary.line, 9);
    ASSERT_TRUE(ils.glideslope.has_value());
    EXPECT_EQ(ils.glideslope->line, 10);
    ASSERT_TRUE(ils.dme.has_value());
    EXPECT_EQ(ils.dme->line, 11);
    EXPECT_DOUBLE_EQ(ils.variation, 10);  // the nearest VOR's
    // East variation is subtracted from the true course: 90 - 10 = 80.
    EXPECT_DOUBLE_EQ(ils.magneticCourse(), 80);

    // Outer spaces, the doubled inner space and the lower case must all be ignored for this to
    // match XNON 18.
    EXPECT_EQ(database.resolve(" xnon  18 ").primary.line, 14);
    // No position is needed, because only one station is on 109.50; the other localiser of XTST 09
    // is on 110.30.
    EXPECT_EQ(database.resolve("109.50").primary.line, 9);
    // A frequency that two stations share: the one nearest the aircraft.
    EXPECT_EQ(database.resolve("113.00", nav::Position{9, 9, 5000}).primary.ident, "DUP");
    // Both stations are called DUP, so only the line tells which was chosen. From 9, 9 the one at
    // 10, 10 is nearest.
    EXPECT_EQ(database.resolve("113.00", nav::Position{9, 9, 5000}).primary.line, 7);
    // One decimal instead of two: the frequency is compared as a number, so 113.0 finds 113.00.
    EXPECT_EQ(database.resolve("113.0", nav::Position{-9, -9, 5000}).primary.line, 8);
    // An ident that two stations share: the one in range of the aircraft.
    EXPECT_EQ(database.resolve("DUP", nav::Position{10.5, 10, 5000}).primary.line, 7);
}

TEST(NavaidNames, AmbiguousAndUnknownNamesListTheCandidates)
{
    const nav::NavaidDatabase database = nav::NavaidDatabase::load(Fixture);
    // Whole messages are compared, so the wording, the number formats and the order of the
    // candidates are all fixed here. A near miss gets suggestions: XTST 27 lists the localisers of
    // XTST, and DUX lists the stations one letter away. With nothing close, as for QQQ, the
    // message explains the accepted forms instead.
    const struct {
        std::string name;
        std::string error;
    } cases[] = {
        {"DUP", "'DUP' is ambiguous between 2 stations (give an ident, or a frequency and a position): "
                "DUP 113.00 at 10.000,10.000; DUP 113.00 at -10.000,-10.000"},
        {"XTST 09", "'XTST 09' is ambiguous between 2 stations (give an ident, or a frequency and a position): "
                    "ITST XTST 09 109.50 at 0.000,0.050; IXLD XTST 09 110.30 at 0.001,0.050"},
        {"113.00", "'113.00' is ambiguous between 2 stations (give an ident, or a frequency and a position): "
                   "DUP 113.00 at 10.000,10.000; DUP 113.00 at -10.000,-10.000"},
        {"XTST 27", "no VOR or localiser named 'XTST 27'; candidates: ITST XTST 09 109.50 at 0.000,0.050; "
                    "IXLD XTST 09 110.30 at 0.001,0.050"},
        {"DUX", "no VOR or localiser named 'DUX'; candidates: DUP 113.00 at 10.000,10.000; DUP 113.00 at -10.000,-10.000"},
        {"QQQ", "no VOR or localiser named 'QQQ' (give an ident such as SFO, an airport and runway such as KSFO 28R, "
                "or a frequency such as 115.80)"},
        {"117.90", "no VOR or localiser on 117.90"},
        {"DMX", "no VOR or localiser named 'DMX' (give an ident such as SFO, an airport and runway such as KSFO 28R, "
                "or a frequency such as 115.80)"},
    };
    // resolve() gets no position here, which is why DUP and 113.00 are ambiguous although the test
    // above resolves both.
    for (const auto& [name, error] : cases)
        EXPECT_EQ(errorOf([&] { database.resolve(name); }), error) << name;
}

TEST(NavaidNames, LocalizerWidthFromTheRunwayThresholdOrTheFallback)
{
    const nav::NavaidDatabase database = nav::NavaidDatabase::load(Fixture);
    // load() was given only nav.dat and finds the airport file itself. Without that file no
    // threshold would be known, so this stops the test at the cause.
    ASSERT_FALSE(database.airportFile().empty());
    // XTST 09's threshold lies 0.03 degrees of longitude (3339.6 m on the equator) west
    // of its localiser: 105 m there is atan(105 / 3339.6) = 1.8008 degrees.
    const nav::Station ils = database.resolve("ITST");
    ASSERT_TRUE(ils.threshold.has_value());
    EXPECT_NEAR(ils.threshold->longitude, 0.02, 1e-9);
    EXPECT_NEAR(ils.localizerHalfWidth, 1.8008, 1e-3);
    // No runway XNON 18 in the airport file.
    const nav::Station fallback = database.resolve("INON");
    EXPECT_FALSE(fallback.threshold.has_value());
    // The constant is taken over as it is, with no arithmetic, so it is compared without a
    // tolerance.
    EXPECT_DOUBLE_EQ(fallback.localizerHalfWidth, nav::FallbackLocalizerHalfWidthDeg);
}

}  // namespace

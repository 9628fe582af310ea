// The navigation model against answers worked out independently, on the test
// stations at 0 N 0 E (tests/nav/fixtures). Near the equator a small offset is plane
// geometry: a degree of longitude is a * pi / 180 = 111319.49 m, a degree of latitude
// a (1 - e^2) * pi / 180 = 110574.27 m (WGS 84), and the earth's curve drops the
// horizontal plane at an antenna by d^2 / 2R below a point d metres away.
#include <gtest/gtest.h>

#include <cmath>

#include "model.h"
#include "navaid_database.h"

namespace {

constexpr double EastMetresPerDeg = 111319.49, NorthMetresPerDeg = 110574.27;
constexpr double EarthRadius = 6378137;
constexpr double Feet = 0.3048;

double degrees(double radians) { return radians * 180 / M_PI; }

const nav::NavaidDatabase& database()
{
    static const nav::NavaidDatabase loaded = nav::NavaidDatabase::load(std::string(NAV_FIXTURES) + "/Navaids/nav.dat");
    return loaded;
}

nav::Indication at(const nav::Receiver& receiver, double latitude, double longitude, double altitudeFt, double course)
{
    return receiver.indicate({{latitude, longitude, altitudeFt}, course, course});
}

// VOR NUL at 0 N 0 E, variation 10 E (radials are true bearings less 10), range 40 nm.
TEST(NavigationModel, VorRadialsAndSensing)
{
    const nav::Receiver vor(database().resolve("NUL"));
    // 0.02 N of the 090 true radial at 0.2 E: off it by atan(2211.49 / 22263.90).
    const double off = degrees(std::atan2(0.02 * NorthMetresPerDeg, 0.2 * EastMetresPerDeg));  // 5.6727
    const struct {
        const char* what;
        double latitude, longitude, course;
        double radial, offCourse, deviation;
        bool to;
    } cases[] = {
        {"on the 080 radial, outbound", 0, 0.2, 80, 80, 0, 0, false},
        {"north of it, outbound: course on the right", 0.02, 0.2, 80, 80 - off, -off, -127 * off / 10, false},
        {"north of it, inbound: course on the left", 0.02, 0.2, 260, 80 - off, off, 127 * off / 10, true},
        {"south of it, inbound: course on the right", -0.02, 0.2, 260, 80 + off, -off, -127 * off / 10, true},
        {"far off the course: full scale", 0.02, 0.2, 100, 80 - off, -20 - off, -127, false},
        {"on the 260 radial, inbound", 0, -0.2, 80, 260, 0, 0, true},
    };
    for (const auto& c : cases) {
        const nav::Indication shown = at(vor, c.latitude, c.longitude, 5000, c.course);
        EXPECT_NEAR(shown.bearingFromStation, c.radial, 1e-3) << c.what;
        EXPECT_NEAR(shown.offCourseDeg, c.offCourse, 1e-3) << c.what;
        EXPECT_NEAR(shown.deviation, c.deviation, 0.02) << c.what;
        EXPECT_NEAR(shown.deviationDots, c.deviation / nav::LateralUnitsPerDot, 1e-3) << c.what;
        EXPECT_EQ(shown.toStation, c.to) << c.what;
        EXPECT_EQ(shown.nav, 1) << c.what;
        EXPECT_EQ(shown.gs, 0) << c.what;
        EXPECT_EQ(shown.heading, c.course) << c.what;
        EXPECT_EQ(shown.course, c.course) << c.what;
    }
}

TEST(NavigationModel, VorStationPassageAndRange)
{
    const nav::Receiver vor(database().resolve("NUL"));
    // Overhead at 1852 m (6076.12 ft): one mile of slant range, in the cone above the station.
    const nav::Indication overhead = at(vor, 0, 0, 1852 / Feet, 90);
    EXPECT_EQ(overhead.nav, 0);
    EXPECT_EQ(overhead.deviation, 0);
    EXPECT_TRUE(overhead.dmeReceived);
    EXPECT_NEAR(overhead.distance, 1.0, 1e-4);
    EXPECT_NEAR(overhead.slantRangeNm, 1.0, 1e-4);
    // 1113.2 m east: at 55 degrees above the station the signal is lost, at 45 received.
    const double east = 0.01 * EastMetresPerDeg;
    EXPECT_EQ(at(vor, 0, 0.01, east * std::tan(55 * M_PI / 180) / Feet, 80).nav, 0);
    EXPECT_EQ(at(vor, 0, 0.01, east * std::tan(45 * M_PI / 180) / Feet, 80).nav, 1);
    // Through the station on course 080: TO before, FROM after, on course both sides.
    for (const double longitude : {-0.05, 0.05}) {
        const nav::Indication shown = at(vor, 0, longitude, 3000, 80);
        EXPECT_EQ(shown.toStation, longitude < 0);
        EXPECT_NEAR(shown.deviation, 0, 1e-6);
        EXPECT_EQ(shown.nav, 1);
    }
    // 0.6 E is 36.1 nm, 0.7 E is 42.1 nm: the published 40 lies between.
    const nav::Indication inside = at(vor, 0, 0.6, 3000, 80);
    EXPECT_EQ(inside.nav, 1);
    EXPECT_NEAR(inside.distance, 0.6 * EastMetresPerDeg / 1852, 0.01);
    const nav::Indication outside = at(vor, 0, 0.7, 3000, 80);
    EXPECT_EQ(outside.nav, 0);
    EXPECT_FALSE(outside.dmeReceived);
    EXPECT_EQ(outside.distance, -1);  // the miles flag in view
}

// ILS ITST: localiser at 0 N 0.05 E, course 090 true (080 magnetic), full scale
// 1.8008 degrees; glideslope 3 degrees at 0.0011 N 0.0227 E, 10 ft; DME at the
// localiser with a bias of 0.5 nm.
TEST(NavigationModel, LocalizerSidesFrontAndBack)
{
    const nav::Receiver ils(database().resolve("ITST"));
    const double halfWidth = ils.station().localizerHalfWidth;
    // 0.002 degrees of latitude north of the centre line, 0.1 degrees of longitude from the antenna.
    const double off = degrees(std::atan2(0.002 * NorthMetresPerDeg, 0.1 * EastMetresPerDeg));  // 1.1381
    const struct {
        const char* what;
        double latitude, longitude;
        double offCourse;
        bool back;
    } cases[] = {
        {"on the approach, on the centre line", 0, -0.05, 0, false},
        {"on the approach, north: left of course", 0.002, -0.05, -off, false},
        {"on the approach, south: right of course", -0.002, -0.05, off, false},
        {"behind the antenna, north: still left", 0.002, 0.15, -off, true},
        {"behind the antenna, south: still right", -0.002, 0.15, off, true},
    };
    for (const auto& c : cases) {
        const nav::Indication shown = at(ils, c.latitude, c.longitude, 2000, 80);
        EXPECT_NEAR(shown.offCourseDeg, c.offCourse, 1e-3) << c.what;
        EXPECT_NEAR(shown.deviation, 127 * c.offCourse / halfWidth, 0.02) << c.what;
        EXPECT_EQ(shown.backCourse, c.back) << c.what;
        EXPECT_EQ(shown.nav, 1) << c.what;
    }
    // Beyond full scale the bar stays at the side.
    EXPECT_EQ(at(ils, 0.01, -0.05, 2000, 80).deviation, -127);
    EXPECT_EQ(at(ils, -0.01, -0.05, 2000, 80).deviation, 127);
}

TEST(NavigationModel, GlideslopeAngleAndSlantRange)
{
    const nav::Receiver ils(database().resolve("ITST"));
    // 0.05 W, on the centre line: 8093.1 m east and 121.6 m south of the glideslope
    // antenna, 8094.0 m in all. On the 3-degree path the aircraft stands tan 3 x 8094.0 =
    // 424.2 m above the antenna's horizontal plane, which lies 5.1 m below the antenna's
    // height there.
    const double horizontal = std::hypot(0.0727 * EastMetresPerDeg, 0.0011 * NorthMetresPerDeg);
    const double drop = horizontal * horizontal / (2 * EarthRadius);
    const auto altitudeFt = [&](double angle) {
        return 10 + (horizontal * std::tan(angle * M_PI / 180) + drop) / Feet;
    };
    const struct {
        double angle;
        double glideslope;
        int gs;
    } cases[] = {
        {3.0, 0, 1},
        {3.35, 59.5, 1},     // above: the pointer below the centre
        {2.65, -59.5, 1},    // below: the pointer above
        {4.0, 119, 1},       // beyond full scale
        {1.2, 0, 0},         // under 0.45 x 3 degrees: out of coverage
        {5.5, 0, 0},         // over 1.75 x 3 degrees
    };
    for (const auto& c : cases) {
        const nav::Indication shown = at(ils, 0, -0.05, altitudeFt(c.angle), 80);
        EXPECT_NEAR(shown.elevationDeg, c.angle, 2e-3) << c.angle;
        EXPECT_NEAR(shown.aboveGlideslopeDeg, c.angle - 3, 2e-3) << c.angle;
        EXPECT_NEAR(shown.glideslope, c.glideslope, 0.4) << c.angle;
        EXPECT_NEAR(shown.glideslopeDots, c.glideslope / nav::VerticalUnitsPerDot, 0.01) << c.angle;
        EXPECT_EQ(shown.gs, c.gs) << c.angle;
    }
    // The DME at the localiser: 0.1 degrees of longitude and the height, in a straight
    // line (the chord, with the aircraft above the curve), less the 0.5 nm bias.
    const nav::Indication shown = at(ils, 0, -0.05, altitudeFt(3), 80);
    const double along = 0.1 * EastMetresPerDeg;
    const double rise = (altitudeFt(3) - 10) * Feet + along * along / (2 * EarthRadius);
    EXPECT_NEAR(shown.slantRangeNm, std::hypot(along, rise) / 1852, 2e-3);
    EXPECT_NEAR(shown.distance, shown.slantRangeNm - 0.5, 1e-9);
    EXPECT_TRUE(shown.dmeReceived);
}

TEST(NavigationModel, IlsCoverage)
{
    const nav::Receiver ils(database().resolve("ITST"));
    const double nm = 1852 / EastMetresPerDeg;  // degrees of longitude a mile on the equator
    const auto atBearing = [&](double miles, double offDeg, double altitudeFt) {
        // `miles` from the localiser, `offDeg` north of the approach's centre line
        const double angle = offDeg * M_PI / 180;
        return at(ils, miles * nm * std::sin(angle) * EastMetresPerDeg / NorthMetresPerDeg,
                  0.05 - miles * nm * std::cos(angle), altitudeFt, 80);
    };
    const struct {
        const char* what;
        double miles, offDeg, altitudeFt;
        int nav, gs;
    } cases[] = {
        {"5 nm on the centre line, on the glideslope", 5, 0, 1530, 1, 1},
        {"12 nm on the centre line: the glideslope's 10 nm passed", 12, 0, 3800, 1, 0},
        {"24 nm within 10 degrees", 24, 9, 8000, 1, 0},
        {"26 nm within 10 degrees", 26, 9, 8000, 0, 0},
        {"16 nm within 35 degrees", 16, 30, 5000, 1, 0},
        {"18 nm within 35 degrees", 18, 30, 5000, 0, 0},
        {"9 nm beyond 35 degrees", 9, 60, 3000, 1, 0},
        {"11 nm beyond 35 degrees", 11, 60, 3000, 0, 0},
        {"5 nm, 12 degrees off: outside the glideslope's 8", 5, 12, 1530, 1, 0},
    };
    for (const auto& c : cases) {
        const nav::Indication shown = atBearing(c.miles, c.offDeg, c.altitudeFt);
        EXPECT_EQ(shown.nav, c.nav) << c.what;
        EXPECT_EQ(shown.gs, c.gs) << c.what;
        if (!c.nav) {
            EXPECT_EQ(shown.deviation, 0) << c.what;
        }
        if (!c.gs) {
            EXPECT_EQ(shown.glideslope, 0) << c.what;
        }
    }
}

}  // namespace

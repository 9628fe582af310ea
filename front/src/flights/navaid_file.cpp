/*
 * Opens the navaid database on the first request and keeps it for later ones; an open that throws
 * stores nothing, so the next request tries again.
 */
#include "flights/navaid_file.h"

#include <cstdio>

const nav::NavaidDatabase& NavaidFile::database()
{
    if (!database_) {
        if (!available())
            throw NoNavaidFile("no navaid file: FlightGear's (Navaids/nav.dat.gz) is not installed; give --navdata FILE");
        database_ = nav::NavaidDatabase::open(path_);
        if (!path_.empty() && !database_->skipped().empty())
            std::fprintf(stderr, "hsibench: warning: %s\n", database_->skippedSummary().c_str());
    }
    return *database_;
}

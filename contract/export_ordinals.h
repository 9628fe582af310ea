/* The ordinals under which a gauge module exports its two records: the import
   table that receives the host's service table, and the linkage that names its
   gauges. Plain macros, so that the build reads them into the module's .def. */
#pragma once

#define IMPORT_TABLE_ORDINAL 1
#define LINKAGE_ORDINAL 2

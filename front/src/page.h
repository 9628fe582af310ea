// The live bench's page: plain HTML and JavaScript (page/index.html), built in.
#pragma once

extern const char* const PageHtml;

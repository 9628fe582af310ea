// The live bench's page, built in: its markup (page/index.html), its style
// (page/page.css, served as /page.css) and its script (page/*.js joined, /page.js),
// served as files of their own so that the answers' content policy can forbid inline code.
#pragma once

extern const char* const PageHtml;
extern const char* const PageStyle;
extern const char* const PageScript;

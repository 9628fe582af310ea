// The live bench's page: plain HTML, its style and its script (page/index.html, whose
// <style> and <script> are served as files of their own, so that the answers' content
// policy can forbid inline code), built in.
#pragma once

extern const char* const PageHtml;
extern const char* const PageStyle;
extern const char* const PageScript;

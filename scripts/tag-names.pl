#!/usr/bin/perl -pi
# Writes the names of abi/tags.h for tag numbers written raw where a tag is
# named: the tag argument of the tag calls and test helpers below, tables of
# {number, TagType...}, and comparisons with a case's `.tag`. Comments and
# other numbers stay as they are; the tests of the numbers themselves
# (tests/page/pagetags_test.cpp) are not given to it.
# usage: perl -pi scripts/tag-names.pl FILE...
BEGIN {
    %N = (256 => 'TagImageWidth', 257 => 'TagImageLength', 258 => 'TagBitsPerSample', 259 => 'TagCompression',
          262 => 'TagPhotometric', 277 => 'TagSamplesPerPixel', 282 => 'TagXResolution', 283 => 'TagYResolution',
          286 => 'TagXPosition', 287 => 'TagYPosition', 320 => 'TagColorMap', 2315 => 'TagGifVersion',
          2349 => 'TagTransparentIndex', 2350 => 'TagDelay', 2351 => 'TagDisposal', 2352 => 'TagUserInput',
          4104 => 'TagFileName', 2311 => 'TagFileFormat', 2323 => 'TagIoCode', 2324 => 'TagBaseLocation',
          2314 => 'TagOpenFlags', 2329 => 'TagNotOpenable', 2340 => 'TagKeepWholeImages',
          2341 => 'TagImagesInStream', 2342 => 'TagWholeImagesEnd', 2343 => 'TagStreamBreak',
          2344 => 'TagReportGifDetails', 2345 => 'TagLoopCount', 2346 => 'TagBackgroundIndex',
          2347 => 'TagPixelAspect', 2348 => 'TagComment', 2353 => 'TagScreenWidth', 2354 => 'TagScreenHeight',
          2360 => 'TagNetworkFailure');
    $nums = join '|', sort { $b <=> $a } keys %N;
    $arg = qr/(?:[^(),]|\((?:[^()]|\([^()]*\))*\))+/;
}
next if m{^\s*//};
# f(list, N ...): the number as the second argument
s/\b((?:TagListFind|SetPageTag|TagValue|TagValues|AddTag|AddTextTag|SetTag|SetValueAdding|SetAdding|SetLongTag|TagValueOr|OptionalTagValue)\($arg,\s*)($nums)\b(?=\s*[,)])/$1$N{$2}/g;
# f(N ...): the number first
s/\b((?:TagNew|SetValue|MakeDefaultDocTags)\(\s*)($nums)\b(?=\s*[,)])/$1$N{$2}/g;
# {N, TagType...}: a table of tags and their types
s/\{\s*($nums)(\s*,\s*TagType)/{$N{$1}$2/g;
# x.tag == N
s/(\.tag\s*==\s*)($nums)\b/$1$N{$2}/g;

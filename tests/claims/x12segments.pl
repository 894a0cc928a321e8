#!/usr/bin/perl
# Reads an X12 837 file with the Debian X12::Parser and prints each loop it recognises and
# the segments in it, one to a line: "LOOP <id>" then "SEG <segment>". Any warning or a
# failure to read the file ends with a non-zero status.
use strict;
use warnings FATAL => 'all';
use X12::Parser;

my ($file) = @ARGV;
die "usage: x12segments.pl FILE\n" unless defined $file;
my ($cf) = grep { -f } map { "$_/X12/Parser/cf/837_004010X098.cf" } @INC;
die "no 837 configuration found\n" unless defined $cf;
local $SIG{__WARN__} = sub { die @_ };

my $parser = X12::Parser->new;
$parser->parsefile(file => $file, conf => $cf);
print 'SEPARATORS ', $parser->get_element_separator, ' ', $parser->get_segment_separator, "\n";
while (my ($pos, $depth, $loop) = $parser->get_next_pos_level_loop) {
    print "LOOP $loop\n";
    print "SEG $_\n" for $parser->get_loop_segments;
}

#!/usr/bin/perl
# Reads an X12 837 file with the Debian X12::Parser and prints each loop it recognises and
# the segments in it, one to a line: "LOOP <id>" then "SEG <segment>". Any warning or a
# failure to read the file ends with a non-zero status, and so does a segment a receiver
# refuses: one that ends with a separator, or a patient relationship (PAT01) or subscriber
# relationship (SBR02) that is not a code of the 837's lists: in the subscriber's own loop
# SBR02 says only whether he is the patient (18 or nothing), in another payer's loop (2320)
# it is the patient's relationship to that payer's insured, always sent.
use strict;
use warnings FATAL => 'all';
use X12::Parser;

my ($file) = @ARGV;
die "usage: x12segments.pl FILE\n" unless defined $file;
my ($cf) = grep { -f } map { "$_/X12/Parser/cf/837_004010X098.cf" } @INC;
die "no 837 configuration found\n" unless defined $cf;
local $SIG{__WARN__} = sub { die @_ };

my %relationship = map { $_ => 1 } qw(01 19 20 21 39 40 53 G8);
my %subscriber = ('' => 1, '18' => 1);
my %other = map { $_ => 1 } qw(01 18 19 20 21 39 40 53 G8);

my $parser = X12::Parser->new;
$parser->parsefile(file => $file, conf => $cf);
my $element = $parser->get_element_separator;
my $component = $parser->get_subelement_separator;
print 'SEPARATORS ', $element, ' ', $parser->get_segment_separator, "\n";
my @refused;
while (my ($pos, $depth, $loop) = $parser->get_next_pos_level_loop) {
    print "LOOP $loop\n";
    for my $segment ($parser->get_loop_segments) {
        print "SEG $segment\n";
        my @elements = split /\Q$element\E/, $segment, -1;
        my $id = $elements[0] // '';
        if ($id ne 'ISA' && $segment =~ /(\Q$element\E|\Q$component\E)$/) {
            push @refused, "segment ends with a separator: $segment";
        } elsif ($id eq 'PAT' && !$relationship{$elements[1] // ''}) {
            push @refused, "PAT01 is not a relationship code: $segment";
        } elsif ($id eq 'SBR' && $loop eq '2320' && !$other{$elements[2] // ''}) {
            push @refused, "SBR02 of another payer is not a relationship code: $segment";
        } elsif ($id eq 'SBR' && $loop ne '2320' && !$subscriber{$elements[2] // ''}) {
            push @refused, "SBR02 is not a relationship code: $segment";
        }
    }
}
if (@refused) {
    print STDERR "$_\n" for @refused;
    exit 1;
}

#!/usr/bin/perl
# A SOAP peer for the call tests: Perl's SOAP::Lite as an rpc/encoded
# server on 127.0.0.1 (port 0: a free one, printed as "port N").
# It answers with multi-reference values (the same struct twice) as
# SOAP::Lite writes them, and appends each call's arguments as it read
# them to the file named by PEER_LOG, one JSON line [operation, args].
use strict;
use warnings;
use utf8;
use JSON::PP;
use SOAP::Transport::HTTP;

package Peer;

sub logCall
{
    my ($op, @args) = @_;
    open(my $log, '>>:encoding(UTF-8)', $ENV{PEER_LOG}) or die "PEER_LOG: $!";
    print $log JSON::PP->new->canonical->allow_blessed->convert_blessed->encode([$op, \@args]), "\n";
    close $log;
}

sub str { $_[0] }

sub cep
{
    my ($city) = @_;
    return bless {
        cod_munic  => str('4205407'),
        cep        => str('88010-000'),
        endereco   => str('Rua Conceição, nº 5 & <b>'),
        uf         => str('SC'),
        nome_munic => str($city),
        bairro     => str('Centro º'),
    }, 'CepStruct';
}

sub ConsultaEndereco
{
    my ($class, @args) = @_;
    logCall('ConsultaEndereco', @args);
    my $one = cep('São José');
    # The same struct twice and a second one: SOAP::Lite writes the shared
    # one once with an id and refers to it.
    return SOAP::Data->name('return' => [$one, cep('Florianópolis'), $one]);
}

sub ConsultaCep
{
    my ($class, @args) = @_;
    logCall('ConsultaCep', @args);
    return SOAP::Data->name('return' => []);
}

package main;

my $daemon = SOAP::Transport::HTTP::Daemon->new(LocalAddr => '127.0.0.1', LocalPort => 0,
                                                Reuse => 1)
    ->dispatch_with({ 'urn:U_XVQ-IXVQCep' => 'Peer', 'urn:U_XVQ-IXVQ' => 'Peer' });
$daemon->serializer->encoding('utf-8');
$| = 1;
my ($port) = $daemon->url =~ m{:(\d+)/?};
print "port $port\n";
$daemon->handle;

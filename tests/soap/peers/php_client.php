<?php
// PHP's SoapClient as a peer that writes requests: fed our WSDL (argv[1]),
// it writes the request of operation argv[2] with the JSON arguments of
// argv[3] (parameter name -> value) and prints it; nothing is sent.
//   php php_client.php WSDL OPERATION ARGS_JSON document|rpc

class PrintingClient extends SoapClient
{
    public function __doRequest($request, $location, $action, $version, $oneWay = false): ?string
    {
        echo $request;
        exit(0);
    }
}

[$script, $wsdl, $operation, $json, $style] = $argv;
$args = json_decode($json, false, 512, JSON_BIGINT_AS_STRING);
$client = new PrintingClient($wsdl, ['trace' => 1, 'cache_wsdl' => WSDL_CACHE_NONE,
                                     'features' => SOAP_SINGLE_ELEMENT_ARRAYS]);
if ($style === 'document') {
    $client->__soapCall($operation, [$args]);
} else {
    $client->__soapCall($operation, array_values(get_object_vars($args)));
}

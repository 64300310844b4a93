CREATE TABLE `fx_fp2_cp852_memo` (
  `KOD` varchar(10) DEFAULT NULL,
  `NAZWA` varchar(30) DEFAULT NULL,
  `ILOSC` bigint(20) DEFAULT NULL,
  `CENA` decimal(12,3) DEFAULT NULL,
  `DATA` date DEFAULT NULL,
  `JEST` tinyint(1) DEFAULT NULL,
  `OPIS` longtext DEFAULT NULL,
  `OBRAZ` longblob DEFAULT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci
